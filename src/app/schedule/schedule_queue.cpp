// The queue of due slots and its restart texts.
#include "app/schedule/schedule_queue.h"

#include <algorithm>

#include "support/text.h"
#include "support/utf.h"

namespace vesk::schedule {

bool ScheduleQueue::push(int slot) {
  // A slot already waiting is not queued twice. It keeps its first position, and false tells the
  // caller.
  if (std::find(m_slots.begin(), m_slots.end(), slot) != m_slots.end()) return false;
  m_slots.push_back(slot);
  return true;
}

std::optional<int> ScheduleQueue::front() const {
  if (m_slots.empty()) return std::nullopt;
  return m_slots.front();
}

void ScheduleQueue::pop() {
  // Removes from the front, so the queue is first-in, first-out. Popping an empty queue does
  // nothing.
  if (!m_slots.empty()) m_slots.erase(m_slots.begin());
}

std::vector<std::u16string> ScheduleQueue::to_texts() const {
  std::vector<std::u16string> texts;
  for (int slot : m_slots) texts.push_back(utf8_to_utf16(std::to_string(slot)));
  return texts;
}

ScheduleQueue ScheduleQueue::from_texts(const std::vector<std::u16string>& texts, int slot_count) {
  ScheduleQueue queue;
  for (const std::u16string& text : texts)
    if (std::optional<int> slot = read_slot_number(trim_blanks(text)); slot && *slot <= slot_count)
      queue.push(*slot);
  return queue;
}

std::optional<int> read_slot_number(std::u16string_view text) {
  // A limit of nine digits keeps n below 10^9, inside int. "0" and "000" are rejected, while "007"
  // reads as 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  return n > 0 ? std::optional<int>(n) : std::nullopt;
}

}  // namespace vesk::schedule
