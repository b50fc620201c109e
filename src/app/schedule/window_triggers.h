// Window triggers: which windows have already set off each window rule, so
// that a rule fires once per appearance of a window, not once per look.
//
// A record is a slot and a window handle. A matching window without a
// record fires its slot and is recorded; a record whose window no longer
// matches goes, so the window fires again when it next appears. The
// records are kept over a restart as "slot,handle" texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule/schedule_table.h"

namespace vesk::schedule {

// A top-level window as the launcher's enumeration saw it.
struct TopWindow {
  uint64_t handle = 0;
  std::u16string title;
  std::u16string class_name;
};

struct WindowTrigger {
  int slot = 0;
  uint64_t handle = 0;
  friend bool operator==(const WindowTrigger&, const WindowTrigger&) = default;
};

// True when [window] matches the window rule [rule]: its title contains the
// rule's title part and its class is the rule's class (without regard to
// case, as window classes are); an empty part matches any.
bool window_matches(const ScheduleRule& rule, const TopWindow& window);

class WindowTriggers {
 public:
  // Records every window of [windows] that matches a window rule, without
  // firing: the windows open when the launcher starts.
  void record_existing(const ScheduleTable& table, const std::vector<TopWindow>& windows);
  // The triggers of the windows that appeared since the last look, in slot
  // order; drops the records of windows that went.
  std::vector<WindowTrigger> step(const ScheduleTable& table, const std::vector<TopWindow>& windows);

  // The window that fired last.
  std::optional<uint64_t> last_window() const { return m_last; }
  const std::vector<WindowTrigger>& records() const { return m_records; }

  std::vector<std::u16string> to_texts() const;
  // The records from to_texts' output; unreadable texts are skipped.
  static WindowTriggers from_texts(const std::vector<std::u16string>& texts);

 private:
  bool recorded(const WindowTrigger& t) const;
  std::vector<WindowTrigger> new_matches(const ScheduleTable& table, const std::vector<TopWindow>& windows);

  std::vector<WindowTrigger> m_records;
  std::optional<uint64_t> m_last;
};

}  // namespace vesk::schedule
