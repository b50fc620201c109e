// The Windows COM bridge: the engine's member steps as IDispatch calls,
// with the retries between the property and the method form, and the
// per-thread COM initialisation. Events are event_sink.h's.
#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "engine/runtime/object_bridge.h"

namespace vesk::com {

class ComBridge final : public ObjectBridge {
 public:
  MemberOutcome invoke(Interpreter& interpreter, CallFrame& frame, const Value& object, std::u16string_view member,
                       MemberAccess access, std::span<MemberArgument> arguments,
                       const Value* put_value = nullptr) override;
  void thread_started(int32_t slot) override;
  void thread_ending(int32_t slot) override;
  void deliver_events(Interpreter& interpreter, CallFrame& frame) override;
  void end_of_run() override;

  // What holds the host's periodic timers while a COM call runs on the
  // main thread: called with true before, false after (never nested).
  void set_timer_hold(std::function<void(bool)> hold) { m_timer_hold = std::move(hold); }
  // Runs [call] with the host's timers held when on the main thread.
  template <class F>
  auto with_timers_held(bool main_thread, F&& call) {
    struct Hold {
      ComBridge& bridge;
      bool on;
      ~Hold() {
        if (on) bridge.hold_timers(false);
      }
    } hold{*this, main_thread && hold_timers(true)};
    return call();
  }

 private:
  bool hold_timers(bool on);
  void keep_multithreaded_apartment();

  std::function<void(bool)> m_timer_hold;
  int m_hold_depth = 0;  // main thread only
  std::atomic<bool> m_apartment_kept{false};
};

// The process's bridge.
ComBridge& bridge();

// Whether the method [member] of [object] is one of the browser window's
// own (MOVETO, MOVEBY, RESIZETO, RESIZEBY, QUIT) and the object leads to
// a browser: then [outcome] holds the result of the call made on the
// browser window.
bool browser_window_method(const Value& object, std::u16string_view member, std::span<MemberArgument> arguments,
                           MemberOutcome& outcome);

// Whether a failed NAVIGATE with [hr] is the browser's protected mode
// cutting its object off.
bool protected_mode_failure(std::u16string_view member, long hr);

}  // namespace vesk::com
