// Script threads: each runs a function of the script on its own frame.
#include "engine/runtime/script_threads.h"

#include "engine/runtime/interpreter.h"
#include "engine/runtime/stack_guard.h"
#include "engine/runtime/thread_run.h"

namespace vesk {

// Runs only under m_lock (from start): a slot whose thread set finished is joined, its frame freed
// and the slot marked free again, so ended threads give their slots back before a new one is
// sought.
void ScriptThreads::reclaim_finished() {
  for (Slot& slot : m_slots) {
    if (slot.used && slot.finished) {
      if (slot.thread.joinable()) slot.thread.join();
      slot.frame.reset();
      slot.used = false;
      slot.finished = false;
    }
  }
}

int ScriptThreads::start(std::unique_ptr<CallFrame> frame, const FunctionShape& shape) {
  std::lock_guard lock(m_lock);
  reclaim_finished();
  for (int i = 0; i < static_cast<int>(m_slots.size()); ++i) {
    Slot& slot = m_slots[i];
    if (slot.used) continue;
    slot.used = true;
    slot.finished = false;
    slot.state = 0;
    slot.frame = std::move(frame);
    slot.frame->slot = i + 1;
    CallFrame* f = slot.frame.get();
    slot.thread = std::thread([this, f, &slot, &shape] {
      // Calls on this thread may use about 1 MiB (1u << 20 = 1048576 bytes) of stack below this
      // point.
      StackGuard::start_thread(1u << 20);
      // The frame may have remembered the starting thread's state while
      // its parameters' defaults were evaluated there.
      f->run = &ThreadRun::current();
      // Set so that the waits deliver COM events to this thread's frame.
      f->run->running = f;
      m_interpreter.thread_started(f->slot);
      m_interpreter.run_function_body(*f, shape);
      m_interpreter.thread_ending(*f);
      f->run->running = nullptr;
      f->run = nullptr;  // this thread's state ends with it
      // Set last, after thread_ending, so any_running and reclaim_finished treat the slot as busy
      // until the thread's work is done.
      slot.finished = true;
    });
    return i;
  }
  return -1;
}

bool ScriptThreads::any_running() {
  std::lock_guard lock(m_lock);
  for (Slot& slot : m_slots)
    if (slot.used && !slot.finished) return true;
  return false;
}

// Joins unfinished threads too, so this blocks until every thread ends.
void ScriptThreads::join_all() {
  std::lock_guard lock(m_lock);
  for (Slot& slot : m_slots) {
    if (slot.thread.joinable()) slot.thread.join();
    slot.frame.reset();
    slot.used = false;
    slot.finished = false;
  }
}

// Slots are 1-based: slot 1 is m_slots[0]; numbers outside 1 to 64 are ignored.
void ScriptThreads::set_state(int32_t slot, int32_t state) {
  if (slot >= 1 && slot <= static_cast<int32_t>(m_slots.size())) m_slots[slot - 1].state = state;
}

int32_t ScriptThreads::state(int32_t slot) const {
  if (slot < 1 || slot > static_cast<int32_t>(m_slots.size())) return 0;
  return m_slots[slot - 1].state;
}

bool ScriptThreads::any_state() const {
  for (const Slot& slot : m_slots)
    if (slot.state != 0) return true;
  return false;
}

}  // namespace vesk
