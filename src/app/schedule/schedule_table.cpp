// Loading the schedule table from the settings file and writing a rule back.
#include "app/schedule/schedule_table.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "support/text.h"

namespace vesk::schedule {
namespace {

constexpr std::u16string_view k_section = u"SCHEDULE";
// What each colon of a rule becomes in the file: "12:30" is kept as "12<#COLON>30".
constexpr std::u16string_view k_colon_mark = u"<#COLON>";

std::u16string replace_text(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  size_t start = 0;
  // Finds each occurrence from left to right and resumes after it, so inserted text is never
  // searched again.
  for (size_t at; (at = text.find(from, start)) != std::u16string_view::npos; start = at + from.size())
    out.append(text.substr(start, at - start)).append(to);
  out.append(text.substr(start));
  return out;
}

std::u16string slot_key(char16_t letter, int number) {
  std::u16string key(1, letter);
  // The slot number follows the letter in plain digits: ('M', 12) gives "M12".
  for (char c : std::to_string(number)) key.push_back(static_cast<char16_t>(c));
  return key;
}

// The slot count: a missing or unreadable value gives the least.
int slot_count(std::u16string_view text) {
  long long n = 0;
  // More than nine characters is refused before the loop, so n cannot overflow; "1000" clamps to
  // 400 and "0" rises to 40.
  if (text.empty() || text.size() > 9) return k_min_slots;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return k_min_slots;
    n = n * 10 + (c - u'0');
  }
  return static_cast<int>(std::clamp<long long>(n, k_min_slots, k_max_slots));
}

}  // namespace

ScheduleSlot* ScheduleTable::slot(int number) {
  return number >= 1 && number <= size() ? &slots[static_cast<size_t>(number - 1)] : nullptr;
}

const ScheduleSlot* ScheduleTable::slot(int number) const {
  return number >= 1 && number <= size() ? &slots[static_cast<size_t>(number - 1)] : nullptr;
}

bool ScheduleTable::has_window_rules() const {
  for (const ScheduleSlot& slot : slots)
    if (slot.rule.kind == RuleKind::Window) return true;
  return false;
}

std::u16string rule_to_file(std::u16string_view rule) { return replace_text(rule, u":", k_colon_mark); }

std::u16string rule_from_file(std::u16string_view stored) { return replace_text(stored, k_colon_mark, u":"); }

// The section is read at one load: up to 1,203 keys, each read on its own
// would load the file again.
ScheduleTable load_schedule_table(SettingsFile& settings) {
  // Only the first value of a repeated key is kept, because emplace does not overwrite.
  std::unordered_map<std::u16string, std::u16string> values;
  for (auto& [key, value] : settings.read_section(k_section)) values.emplace(std::move(key), std::move(value));
  auto value = [&](std::u16string_view key) {
    // Lookups upper-case the key, so "MaxNumber" is looked for as "MAXNUMBER"; a key not found
    // reads as empty text.
    auto found = values.find(ascii_upper(key));
    return found == values.end() ? std::u16string() : found->second;
  };
  ScheduleTable table;
  // The slot count is set once here, and every slot key below is read for n up to it.
  table.slots.resize(static_cast<size_t>(slot_count(value(u"MaxNumber"))));
  for (int n = 1; n <= table.size(); ++n) {
    ScheduleSlot& slot = *table.slot(n);
    // Missing keys leave an empty command, a None rule and no separate process.
    slot.command = value(slot_key(u'S', n));
    slot.rule = parse_rule(rule_from_file(value(slot_key(u'M', n))));
    // Only exactly "1" turns the option on; anything else leaves it off.
    slot.separate_process = value(slot_key(u'P', n)) == u"1";
  }
  table.wake_up = value(u"WakeUp") == u"1";
  table.sound = value(u"Sound") == u"1";
  return table;
}

bool save_slot_rule(SettingsFile& settings, int number, std::u16string_view rule) {
  return settings.write(k_section, slot_key(u'M', number), rule_to_file(rule));
}

}  // namespace vesk::schedule
