// Window triggers: new appearances of matching windows, and their records.
#include "app/schedule/window_triggers.h"

#include <algorithm>
#include <charconv>

#include "app/schedule/schedule_queue.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk::schedule {

bool window_matches(const ScheduleRule& rule, const TopWindow& window) {
  if (rule.kind != RuleKind::Window) return false;
  // A case-sensitive search of the title; an empty title part is found in every title.
  if (window.title.find(rule.title) == std::u16string::npos) return false;
  return rule.window_class.empty() || ascii_iequals(window.class_name, rule.window_class);
}

bool WindowTriggers::recorded(const WindowTrigger& t) const {
  return std::find(m_records.begin(), m_records.end(), t) != m_records.end();
}

// Records and returns the matches not recorded yet, and forgets the records
// whose window is gone or no longer matches.
std::vector<WindowTrigger> WindowTriggers::new_matches(const ScheduleTable& table,
                                                       const std::vector<TopWindow>& windows) {
  std::vector<WindowTrigger> matching, fresh;
  for (int n = 1; n <= table.size(); ++n) {
    const ScheduleSlot& slot = *table.slot(n);
    // Slots without a command or without a window rule add nothing to matching, so any records
    // they had are dropped below.
    if (slot.rule.kind != RuleKind::Window || slot.command.empty()) continue;
    // Triggers are gathered slot by slot, then window by window, and that sets the order step
    // returns.
    for (const TopWindow& w : windows)
      if (window_matches(slot.rule, w)) matching.push_back({n, w.handle});
  }
  // A pair found twice, such as a window listed twice, is added only once.
  for (const WindowTrigger& t : matching)
    if (!recorded(t) && std::find(fresh.begin(), fresh.end(), t) == fresh.end()) fresh.push_back(t);
  // Keeping only the records that still match is what lets a window fire again: slot 3 with handle
  // 100 fires, stays quiet while open, loses its record when it closes, and fires again when it
  // reappears.
  std::erase_if(m_records, [&](const WindowTrigger& r) {
    return std::find(matching.begin(), matching.end(), r) == matching.end();
  });
  m_records.insert(m_records.end(), fresh.begin(), fresh.end());
  return fresh;
}

void WindowTriggers::record_existing(const ScheduleTable& table, const std::vector<TopWindow>& windows) {
  // The new matches are recorded but not returned, so windows already open do not fire.
  new_matches(table, windows);
}

std::vector<WindowTrigger> WindowTriggers::step(const ScheduleTable& table, const std::vector<TopWindow>& windows) {
  std::vector<WindowTrigger> fired = new_matches(table, windows);
  // m_last keeps its old value when nothing fired.
  if (!fired.empty()) m_last = fired.back().handle;
  return fired;
}

std::vector<std::u16string> WindowTriggers::to_texts() const {
  std::vector<std::u16string> texts;
  // Slot 3 with handle 100 gives "3,100".
  for (const WindowTrigger& r : m_records)
    texts.push_back(utf8_to_utf16(std::to_string(r.slot) + "," + std::to_string(r.handle)));
  return texts;
}

WindowTriggers WindowTriggers::from_texts(const std::vector<std::u16string>& texts) {
  WindowTriggers triggers;
  for (const std::u16string& text : texts) {
    size_t comma = text.find(u',');
    if (comma == std::u16string::npos) continue;
    std::optional<int> slot = read_slot_number(trim_blanks(std::u16string_view(text).substr(0, comma)));
    std::string handle_text = utf16_to_utf8(trim_blanks(std::u16string_view(text).substr(comma + 1)));
    uint64_t handle = 0;
    // The handle must be decimal digits only and fit in uint64_t; an overflow or trailing text
    // skips the entry.
    auto [end, status] = std::from_chars(handle_text.data(), handle_text.data() + handle_text.size(), handle);
    if (!slot || handle_text.empty() || status != std::errc() || end != handle_text.data() + handle_text.size())
      continue;
    // A record for a slot the table does not have never matches, so the first look drops it.
    if (!triggers.recorded({*slot, handle})) triggers.m_records.push_back({*slot, handle});
  }
  return triggers;
}

}  // namespace vesk::schedule
