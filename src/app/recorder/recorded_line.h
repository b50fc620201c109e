// A recorded line taken apart for the clean-up: the called name and its
// top-level arguments ("ACW(GETID("a","b"),1,2,3,4,0)" has six).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::recorder {

struct RecordedLine {
  std::u16string name;              // as written, e.g. "KBD"
  std::vector<std::u16string> args;  // each argument as written

  // Writes the line back: name(arg,arg,...).
  std::u16string text() const;
  bool is(std::u16string_view called) const { return name == called; }
  // Argument [index] as a number; nothing when it is none.
  std::optional<std::int64_t> number(std::size_t index) const;
  // The last argument, the time of KBD, MMV, BTN and ACW lines.
  std::optional<std::int64_t> time() const;
  void set_time(std::int64_t value);
};

// Nothing when [line] is no call "NAME(...)".
std::optional<RecordedLine> parse_recorded_line(std::u16string_view line);

}  // namespace vesk::recorder
