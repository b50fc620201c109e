// Taking recorded lines apart and writing them back.
#include "app/recorder/recorded_line.h"

#include "app/recorder/script_text.h"

namespace vesk::recorder {

// Joins the arguments with commas; a line without arguments gives "NAME()".
std::u16string RecordedLine::text() const {
  std::u16string out = name + u"(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += u",";
    out += args[i];
  }
  return out + u")";
}

// Accepts an optional leading minus followed only by digits, so "-42" gives -42, while "-", "+5"
// and "1.5" give nothing.
std::optional<std::int64_t> RecordedLine::number(std::size_t index) const {
  if (index >= args.size() || args[index].empty()) return std::nullopt;
  std::int64_t value = 0;
  bool negative = false;
  std::size_t i = 0;
  if (args[index][0] == u'-') {
    negative = true;
    i = 1;
  }
  // Eighteen digits hold every number the recorder writes and cannot overflow.
  if (i == args[index].size() || args[index].size() - i > 18) return std::nullopt;
  for (; i < args[index].size(); ++i) {
    char16_t c = args[index][i];
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

// Nothing when there are no arguments.
std::optional<std::int64_t> RecordedLine::time() const {
  if (args.empty()) return std::nullopt;
  return number(args.size() - 1);
}

void RecordedLine::set_time(std::int64_t value) {
  // Has no effect on a line without arguments.
  if (!args.empty()) args.back() = decimal(value);
}

std::optional<RecordedLine> parse_recorded_line(std::u16string_view line) {
  std::size_t open = line.find(u'(');
  // The line needs a name before its '(' and must end in ')'.
  if (open == std::u16string_view::npos || open == 0 || line.empty() || line.back() != u')') return std::nullopt;
  RecordedLine parsed;
  parsed.name = std::u16string(line.substr(0, open));
  std::u16string_view inner = line.substr(open + 1, line.size() - open - 2);
  int depth = 0;
  bool quoted = false;
  std::u16string current;
  // Commas split arguments only outside quotes and nested parentheses, so GETID("a","b") stays one
  // argument. The quote characters themselves are kept in the argument.
  for (char16_t c : inner) {
    if (c == u'"') quoted = !quoted;
    if (!quoted) {
      if (c == u'(') ++depth;
      if (c == u')') --depth;
      if (c == u',' && depth == 0) {
        parsed.args.push_back(current);
        current.clear();
        continue;
      }
    }
    current += c;
  }
  if (quoted || depth != 0) return std::nullopt;
  // "NAME()" gives no arguments, but "NAME(a,)" gives a trailing empty one.
  if (!current.empty() || !parsed.args.empty()) parsed.args.push_back(current);
  return parsed;
}

}  // namespace vesk::recorder
