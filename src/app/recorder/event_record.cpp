// Reading the recorder library's event records.
#include "app/recorder/event_record.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace vesk::recorder {
namespace {

// This always returns at least one field: empty text gives one empty field, which then fails as a
// number. Each field loses blanks and tabs in front and blanks, tabs and line ends behind, so "K,
// 65 ,0,12\r\n" gives K, 65, 0 and 12.
std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view field = text.substr(0, comma);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r' ||
                              field.back() == '\n'))
      field.remove_suffix(1);
    fields.push_back(field);
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

std::optional<std::int64_t> number(std::string_view field) {
  std::int64_t value = 0;
  if (field.empty()) return std::nullopt;
  // from_chars rejects a leading '+' or blank, and the end check rejects trailing text such as
  // "12x".
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<EventRecord> parse_event_record(std::string_view text) {
  std::vector<std::string_view> fields = split_fields(text);
  std::vector<std::int64_t> numbers;
  // Every field after the head must be a number; one bad field rejects the whole record, whatever
  // its kind.
  for (std::size_t i = 1; i < fields.size(); ++i) {
    std::optional<std::int64_t> value = number(fields[i]);
    if (!value) return std::nullopt;
    numbers.push_back(*value);
  }
  EventRecord record;
  // split_fields never returns an empty list, so the head always exists.
  std::string_view head = fields[0];
  if (head == "K" || head == "k") {
    // A key record needs the code, the lParam flags and the time; extra fields are ignored.
    if (numbers.size() < 3) return std::nullopt;
    record.kind = EventKind::key;
    record.code = numbers[0];
    record.key_flags = static_cast<std::uint32_t>(numbers[1]);
    record.time = numbers[2];
    return record;
  }
  if (head == "C" || head == "c") {
    if (numbers.empty()) return std::nullopt;
    record.kind = EventKind::command;
    record.code = numbers[0];
    return record;
  }
  if (head == "S" || head == "s") {
    if (numbers.size() < 2) return std::nullopt;
    record.kind = EventKind::system_command;
    // The low four bits of a system command are used by the system itself.
    record.code = numbers[0] & 0xFFF0;
    record.window = static_cast<WindowHandle>(numbers[1]);
    return record;
  }
  // Any other head must itself be a number, the mouse message, followed by x, y and the time.
  std::optional<std::int64_t> message = number(head);
  if (!message || numbers.size() < 3) return std::nullopt;
  record.kind = EventKind::mouse;
  record.code = *message;
  // Non-client messages are read as client ones: 161 plus 352 gives 513, k_left_down.
  if (record.code >= 160 && record.code <= 173) record.code += k_non_client_offset;
  // Coordinates outside the int32 range reject the record instead of being truncated by the cast.
  for (std::int64_t coordinate : {numbers[0], numbers[1]})
    if (coordinate < INT32_MIN || coordinate > INT32_MAX) return std::nullopt;
  record.point = {static_cast<std::int32_t>(numbers[0]), static_cast<std::int32_t>(numbers[1])};
  record.time = numbers[2];
  return record;
}

}  // namespace vesk::recorder
