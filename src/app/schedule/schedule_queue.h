// The queue of due slots: slot numbers first in, first out, each at most
// once. It outlives the timer ticks and is kept over a restart as texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesk::schedule {

class ScheduleQueue {
 public:
  // Adds [slot] at the end; false when it is queued already.
  bool push(int slot);
  std::optional<int> front() const;
  void pop();
  void clear() { m_slots.clear(); }
  bool empty() const { return m_slots.empty(); }
  const std::vector<int>& slots() const { return m_slots; }

  // One text per slot number, in order, for the restart data.
  std::vector<std::u16string> to_texts() const;
  // The queue from to_texts' output; texts that are no slot number in
  // 1 … [slot_count] are skipped, as are repeats.
  static ScheduleQueue from_texts(const std::vector<std::u16string>& texts, int slot_count);

 private:
  std::vector<int> m_slots;
};

// A positive whole number of at most nine digits, or nothing.
std::optional<int> read_slot_number(std::u16string_view text);

}  // namespace vesk::schedule
