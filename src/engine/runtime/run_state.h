// The state of one run that every thread of it reads: whether it is to stop
// and how it ended. The executor's loops, the waits and the call path ask
// it whether a frame goes on; nothing else keeps a stop flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/runtime/attention.h"
#include "engine/runtime/call_frame.h"

namespace vesk {

class RunState {
 public:
  // [attention]'s Stop bit is set while the run is stopped or asked to stop.
  explicit RunState(Attention& attention) : m_attention(attention) {}

  // Whether [frame] goes on: it is not exiting and the run is not
  // stopped. A stop that was only asked for (stop_pending()) lets
  // the statement that is running finish; the places that honour it look
  // at it themselves.
  [[gnu::always_inline]] bool should_continue(const CallFrame& frame) const { return !frame.exit && !m_stopped; }

  // An error was shown, or the user chose to abort after a recoverable
  // failure: no statement runs any more.
  bool stopped() const { return m_stopped; }
  void stop() {
    m_stopped = true;
    m_attention.raise(Attention::Stop);
  }
  // The run was asked to stop (the host's stop, the cleanup, EXITEXIT);
  // it ends at the next statement, after pending FINALLY blocks where
  // OPTION FINALLY runs them.
  bool stop_pending() const { return m_stop_pending > 0; }
  void request_stop() {
    m_stop_pending = 1;
    m_attention.raise(Attention::Stop);
  }
  // The cleanup raises the level once for each time it ran; a FINALLY
  // block run during a stop lowers it to 0 and raises it back after.
  int32_t stop_level() const { return m_stop_pending; }
  void raise_stop_level() {
    ++m_stop_pending;
    m_attention.raise(Attention::Stop);
  }
  void set_stop_level(int32_t level) {
    m_stop_pending = level;
    stop_changed();
  }
  // Either of the two.
  bool stop_requested() const { return m_stopped || m_stop_pending > 0; }

  // How the run ended: EXITEXIT's exit code and whether it ends every
  // script of the host, and whether an error was shown.
  bool exit_all() const { return m_exit_all; }
  int exit_code() const { return m_exit_code; }
  void end_all() { m_exit_all = true; }
  void set_exit_code(int code) { m_exit_code = code; }
  bool error_shown() const { return m_error_shown; }
  void error_was_shown() { m_error_shown = true; }

  // A new load: nothing stopped, nothing ended.
  void start() {
    clear_stop();
    m_exit_all = false;
    m_exit_code = 0;
    m_error_shown = false;
  }
  // Neither stopped nor asked to stop.
  void clear_stop() {
    m_stopped = false;
    m_stop_pending = 0;
    stop_changed();
  }
  // A repetition of the run: the last cleanup raised the stop level, and
  // an EXITEXIT also set exit-all.
  void repeat() {
    m_exit_all = false;
    m_stop_pending = 0;
    stop_changed();
  }

 private:
  void stop_changed() {
    m_attention.lower(Attention::Stop, [this] { return stop_requested(); });
  }

  Attention& m_attention;
  std::atomic<bool> m_stopped{false};
  std::atomic<int32_t> m_stop_pending{0};
  std::atomic<bool> m_exit_all{false};
  std::atomic<int> m_exit_code{0};
  std::atomic<bool> m_error_shown{false};
};

}  // namespace vesk
