// OLEEVENT's sinks (TEventSink): a script function connected to an event
// of a COM object through its connection point, and the way an event
// reaches the script thread that connected it.
//
// Delivery: the thread that connected a sink runs its handlers. When the
// server fires on that thread (inside a script step: a call that fires
// synchronously, as most in-process servers do; or in a wait that pumps
// the window messages of a single-threaded apartment) the handler runs
// right there, in a frame of its own, and by-reference parameters are
// written back. From any other thread the event is queued for the
// connecting thread, the engine's pending count raised, and the server's
// thread waits until the connecting thread ran it between statements or
// inside a wait (deliver), so that by-reference parameters are written
// back before the server sees the call return. It does not wait while the
// connecting thread, not having taken the event, is inside a step on an
// object of another process or apartment (a proxy): that step may be the
// very call that made the server fire, as out-of-process servers do when
// they call back on a thread of the multithreaded apartment, and it would
// never end. The event then runs after the step, without write-back. A
// step on an object of our own apartment is waited for: it cannot be
// waiting for a call into a sink of this apartment that went through COM.
// The wait ends early when the run stops. Sinks are disconnected on the
// thread that connected them when that thread ends, the main thread's at
// the end of the run; the events still queued for them are dropped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/values/value.h"

namespace vesk {
class Interpreter;
struct CallFrame;
}  // namespace vesk

namespace vesk::com {

// What the calling thread knows of COM and of the step it runs.
struct ThreadComState {
  bool initialised = false;
  Interpreter* interpreter = nullptr;
  CallFrame* frame = nullptr;  // the frame of the running step, or null
};
ThreadComState& thread_com_state();

// Marks the calling thread as inside a step of [frame] for its lifetime:
// an event fired on this thread meanwhile runs its handler at once.
// [remote]: the step calls through a proxy (another process or apartment).
class EventScope {
 public:
  EventScope(Interpreter& interpreter, CallFrame& frame, bool remote);
  ~EventScope();
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  ThreadComState m_saved;
  int32_t m_slot;  // -1 for a step on an object of this apartment
};

class EventSink;

enum class ConnectResult { Connected, NoInterface, NoEvent };

class EventSinks {
 public:
  // Connects user function [function] to [event] of the event interface
  // [interface_name] of [object], for [frame]'s thread.
  ConnectResult connect(Interpreter& interpreter, CallFrame& frame, const Value& object,
                        std::u16string_view interface_name, std::u16string_view event, int32_t function);
  // Runs the events queued for [frame]'s thread.
  void deliver(Interpreter& interpreter, CallFrame& frame);
  void disconnect_thread(int32_t slot);
  void disconnect_all();
  size_t count() const;

  // Called by [sink] from a server's thread; false when the sink is
  // disconnected.
  struct Pending;
  bool queue(const EventSink* sink, std::shared_ptr<Pending> event);

  // The execution slot [slot] enters or leaves a step through a proxy
  // (EventScope).
  void remote_step_entered(int32_t slot, int delta);
  bool in_remote_step(int32_t slot) const;

 private:
  static constexpr int32_t k_slots = 65;  // the main script and 64 threads
  // Drops [events] from the queue: the engine's count goes down by as many.
  static void dropped(const std::deque<std::shared_ptr<Pending>>& events);
  void update_sink_count(Interpreter& interpreter);

  std::array<std::atomic<int32_t>, k_slots> m_in_remote_step{};
  mutable std::mutex m_lock;
  std::vector<EventSink*> m_sinks;  // each holds one reference
  std::deque<std::shared_ptr<Pending>> m_queue;
};

EventSinks& sinks();

}  // namespace vesk::com
