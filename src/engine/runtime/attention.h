// The one word that the checks before a statement read first. Each
// condition that asks them to look closer (a stop, calls handed over by
// script threads, events waiting, the pause, a thread's suspension) sets its
// bit while it holds; while the word is 0 a statement goes on after that one
// read. The conditions themselves stay where they are and are what the
// closer look reads: a bit only says "look".
#pragma once

#include <atomic>
#include <cstdint>

namespace vesk {

class Attention {
 public:
  enum Bit : uint32_t { Stop = 1, HandedCalls = 2, Events = 4, Pause = 8, Suspension = 16 };

  // Nothing asks for a closer look. Relaxed: a condition set by another
  // thread is seen a statement or so later, as it would be a moment later
  // anyway; one set by this thread is seen at once.
  [[gnu::always_inline]] bool quiet() const { return m_bits.load(std::memory_order_relaxed) == 0; }
  bool has(Bit bit) const { return (m_bits.load() & bit) != 0; }

  // Called after the condition was set.
  void raise(Bit bit) { m_bits.fetch_or(bit); }
  // Called after the condition may have ended: the bit is cleared first and
  // set again if [holds] still answers true, so that a condition set
  // meanwhile by another thread is never lost.
  template <typename Holds>
  void lower(Bit bit, Holds holds) {
    m_bits.fetch_and(~static_cast<uint32_t>(bit));
    if (holds()) raise(bit);
  }

 private:
  std::atomic<uint32_t> m_bits{0};
};

}  // namespace vesk
