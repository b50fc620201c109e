// The interpreter: one loaded script, its variable store, and the wiring of
// the pieces that run it: the run state (run_state.h), the call path
// (call_path.h), the executor that walks the statement table and the error
// channel. The host makes one and reuses it for every run.
#pragma once

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/loader/program.h"
#include "engine/runtime/attention.h"
#include "engine/runtime/builtin_library.h"
#include "engine/runtime/call_path.h"
#include "engine/runtime/call_frame.h"
#include "engine/runtime/compiled_statement.h"
#include "engine/runtime/main_thread_calls.h"
#include "engine/runtime/object_bridge.h"
#include "engine/runtime/run_state.h"
#include "engine/values/evaluator.h"
#include "engine/values/fast_expression.h"
#include "engine/values/variable_store.h"

namespace vesk {

struct FunctionShape;
struct MemberChain;
struct MemberStep;
struct NumberFunction;
struct NumberOp;
struct NumberPlan;

// The host's side of a run: where PRINT lines and errors go, and the host
// states the engine reads. Everything here is called on the main thread
// (script threads hand their calls over).
class RunOutput {
 public:
  // [may_pause]: paused() may answer true. The engine asks it before each
  // statement of the main script only then.
  explicit RunOutput(bool may_pause = false) : m_may_pause(may_pause) {}
  virtual ~RunOutput() = default;
  virtual void print_line(const std::u16string& text) = 0;
  // The error dialog's text: the message and its location.
  virtual void show_error(const std::u16string& message, const std::u16string& location) = 0;
  // The recoverable-failure question: [text] with Yes/No (true: abort), or
  // with OK only when [ok_only] (the script stops either way then).
  virtual bool ask_abort(const std::u16string& text, bool ok_only) {
    (void)text, (void)ok_only;
    return true;
  }
  // An error's full text for the log file ("\r" already turned into two
  // blanks); the log window does not show it.
  virtual void log_error(const std::u16string& line) { (void)line; }
  // A warning of the check pass: the run goes on.
  virtual void warn(const std::u16string& message, const std::u16string& location) {
    (void)message;
    (void)location;
  }
  // Plays the ERRORSOUND of the settings, when one is set.
  virtual void play_error_sound() {}
  // The stop form is in its paused state.
  virtual bool paused() const { return false; }
  bool may_pause() const { return m_may_pause; }
  // The log buffer holds lines not yet written to the log file, and the
  // write itself; the waits write it once a minute.
  virtual bool log_dirty() const { return false; }
  virtual void write_log() {}

 private:
  bool m_may_pause;
};

// The steps of the end-of-run cleanup, in their order. Each subsystem that
// holds something for a run installs its step; a step nobody installed does
// nothing.
enum class CleanupStep {
  Balloons,         // the balloon windows of the main script and every slot
  HeldInput,        // buttons and keys pressed and not released
  WindowResources,  // window, input and control built-ins; the window list
  LogFile,          // write the log file buffer
  ImageCache,       // the picture-search cache
  InputLock,        // release the input lock
  OptionEffects,    // LOGPATH, LOGLINES and DEFAULTFONT undone
  ComObjects,       // COM objects held by the interpreter
  Speech,           // the speech thread
  HtmlForm,         // the CREATEFORM window
  TemporaryFile,    // the interpreter's temporary file
  PopupMenu,        // the pop-up menu
  HotKeys,          // hot keys the script registered
  DllLibraries,     // libraries loaded for DEF_DLL
  Count
};
// After the steps, every built-in family's state has its end-of-run turn
// (the file table closes the slots left open).

class ScriptThreads;
class DllCaller;
struct BodyCode;
struct FlatBody;
struct ThreadRun;

class Interpreter {
 public:
  static constexpr int k_max_threads = 64;

  explicit Interpreter(RunOutput& output);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // The COM bridge that member steps go to (none: every step is "not
  // available here"); it outlives the interpreter. Installing one also
  // installs the ComObjects cleanup step (member_calls.cpp).
  void set_object_bridge(ObjectBridge* bridge);
  ObjectBridge* object_bridge() const { return m_bridge; }

  // The built-in library the call path reaches after user functions; it
  // outlives the interpreter.
  void set_library(BuiltinLibrary* library) { m_library = library; }
  // The caller of DEF_DLL functions (the Windows host installs one);
  // without it a DEF_DLL call is "not available here".
  void set_dll_caller(DllCaller* caller) { m_dll_caller = caller; }
  BuiltinLibrary* library() const { return m_library; }

  // A CALL target that holds a double quote, evaluated as a string
  // expression before the run text is loaded (the assembly's evaluator).
  // Nothing, with [error] the evaluation's message, when it failed: the
  // assembly reports it, and nothing shows it before.
  std::optional<std::u16string> call_target(std::u16string_view target, std::u16string& error);
  // The pre-pass over [run_text]; false with [error] when the run cannot
  // start.
  bool load(const std::vector<std::u16string>& run_text, LoadError& error);
  // Runs the module constructors and "__MAIN__" with [params] as PARAM_STR.
  void run_main(const std::vector<std::u16string>& params);
  // The end-of-run cleanup: stops script threads, runs the installed steps
  // in order and empties the run's tables.
  void cleanup();
  void set_cleanup_step(CleanupStep step, std::function<void()> action) {
    m_cleanup_steps[static_cast<size_t>(step)] = std::move(action);
  }
  // For a host that repeats a run: with [first] (after the pre-pass) the
  // globals are remembered; without it they are put back as remembered and
  // the stop level (raised by the last cleanup or an EXITEXIT) is cleared.
  void reset_between_runs(bool first);

  // The exit code that EXITEXIT set, and whether an error ended the run.
  int exit_code() const { return m_run.exit_code(); }
  bool error_shown() const { return m_run.error_shown(); }
  bool exit_all() const { return m_run.exit_all(); }
  void request_stop() { m_run.request_stop(); }
  const RunState& run_state() const { return m_run; }
  // Off, every call of a number function runs in a frame.
  void set_number_functions(bool on) { m_number_functions = on; }
  void set_plans(bool on) { m_plans = on; }
  // Off, every expression of a body's code runs by the tree-walking
  // evaluation (CodeOptions::expressions).
  void set_compiled_expressions(bool on) { m_compiled_expressions = on; }
  // Off, every call looks up what its name calls anew, as a site that
  // remembered nothing does (CallSite::targets).
  void set_call_sites(bool on) { m_call_sites = on; }
  // Off, a built-in call evaluates its own arguments; on, a body's code
  // evaluates them and hands the values over (BuiltinLibrary::handed_shape).
  void set_handed_arguments(bool on) { m_handed_arguments = on; }
  // Off, a hash table's element is read and written by the general
  // instructions (CodeOptions::hash_tables).
  void set_hash_instructions(bool on) { m_hash_instructions = on; }
  // Whether the loaded program's function [name] (upper case) is a number
  // function (number_function.h). Asked while number functions are off,
  // it settles them as none for the rest of the load.
  bool is_number_function(std::u16string_view name);

  const Program& program() const { return m_program; }
  VariableStore& store() { return m_store; }

  // --- used by the executor, the call path and built-ins ---
  Completion evaluate_in(const CompiledExpression& expression, CallFrame& frame, bool condition = false);
  // The final rounding of a number result, as evaluate() makes it.
  // OPTIMIZATION: a whole number below 10^15 is asked for neither rounding.
  [[gnu::always_inline]] double finish_number(double number) const {
    return survives_rounding(number) ? number : round_number(number);
  }
  double round_number(double number) const;
  // The call path's entry (call_path.h).
  Completion call(const CallSite& call, CallFrame& frame) { return m_calls.call(call, frame); }
  CallPath& calls() { return m_calls; }
  // Reports a script error (the error channel).
  void report_error(CallFrame& frame, std::u16string message, bool force = false, bool catchable = true);
  // Shows an error of the pre-pass or the block checks: the run does not
  // start.
  void report_load_error(const LoadError& error);
  // Reports a recoverable failure: the user may let the script go on.
  void report_with_abort_question(CallFrame& frame, std::u16string message);
  // The COM error code the COM bridge holds (0: none); a "COM_ERR" message
  // is explained with it.
  void set_com_error_code(int32_t code) { m_com_error_code = code; }
  // A failed COM step of [frame]: sets its slot's COM_ERR_FLG and, unless
  // the slot ignores COM errors (COM_ERR_IGN), reports "COM_Error:" + the
  // server's text. Answers what the step yields, the 32-bit -999999.
  Value com_failed(CallFrame& frame, const MemberOutcome& outcome);
  // COM_ERR_IGN .. COM_ERR_RET of execution slot [slot].
  bool com_errors_ignored(int32_t slot) const;
  void set_com_errors_ignored(int32_t slot, bool on);
  // Evaluates [chain] in [frame]: its base, then each step through the
  // bridge; the last step is made as [last] (with [put_value] for Put).
  // A failed step ends the chain with com_failed()'s value, an error when
  // it stopped the frame.
  Completion run_member_chain(CallFrame& frame, const MemberChain& chain, MemberAccess last,
                              const Value* put_value);
  // The bridge's event count: it raises it for each event it queues and
  // lowers it for each it delivered. While it is 0 the engine asks the
  // bridge nothing between statements.
  void add_pending_events(int32_t delta);
  // Between statements and inside waits: the bridge runs the events queued
  // for [frame]'s thread.
  void deliver_events(CallFrame& frame) {
    if (m_pending_events.load(std::memory_order_relaxed) > 0 && m_bridge) [[unlikely]]
      m_bridge->deliver_events(*this, frame);
  }
  // The same from a wait, for the frame running on the calling thread.
  void deliver_events_here();
  // Runs user function [function] as an event handler on [caller]'s
  // thread: a fresh frame with the locals EVENT_ID ([dispatch_id]) and the
  // array EVENT_PRM ([parameters] in order); afterwards each EVENT_PRM[i]
  // is copied back into [parameters] (by-reference event arguments).
  void run_event_handler(CallFrame& caller, int32_t function, int32_t dispatch_id, std::vector<Value>& parameters);
  // The same for the frame whose body runs on the calling thread (a server
  // that fires while the thread waits or between statements); false when
  // no frame runs here.
  bool run_event_handler_here(int32_t function, int32_t dispatch_id, std::vector<Value>& parameters);

  // Runs [call] on the main thread: directly there, handed over from a
  // script thread. False when it was dropped (cleanup in progress).
  bool on_main_thread(const std::function<void()>& call);
  // On the main thread: window messages and calls handed over.
  void service_main_thread();
  // A script thread's suspension state: 0 running, 1 suspended, 2 to end.
  void set_thread_state(int32_t slot, int32_t state);
  int32_t thread_state(int32_t slot) const;
  // The host entered the stop form's pause: the checks before the next
  // statement of the main script look at it.
  void notice_pause() { m_attention.raise(Attention::Pause); }
  // The stop form's pause holds the main script now.
  bool pause_holds() const { return m_output.may_pause() && m_output.paused(); }
  bool stopped() const { return m_run.stopped(); }
  bool stop_pending() const { return m_run.stop_pending(); }
  // Whether a built-in call from [frame] may start, before its arguments:
  // not while the frame holds an error or the run stops.
  bool builtin_may_start(const CallFrame& frame) const { return !frame.error && !stopped() && !stop_pending(); }
  bool is_module_reference(std::u16string_view name, const CallFrame& frame) const {
    return refers_to_module(module_reference(name), frame);
  }
  ModuleReference module_reference(std::u16string_view name) const;
  bool refers_to_module(ModuleReference reference, const CallFrame& frame) const;
  // Whether [s]'s dotted name is an object's member, run by the member
  // chain, and not a module's, from [frame].
  bool names_object_member(const CompiledStatement& s, const CallFrame& frame) const;
  // The user function [name] (upper case) as a call from [frame] finds it,
  // or -1 (OLEEVENT names its handler so).
  int32_t user_function(std::u16string_view name, const CallFrame& frame) const {
    std::u16string module;
    return find_function(name, frame, module);
  }

  // The state a built-in family keeps for this interpreter.
  template <class T>
  T& builtin_state(BuiltinStateSlot slot) {
    std::lock_guard guard(m_states_lock);
    std::unique_ptr<BuiltinState>& state = m_builtin_states[static_cast<size_t>(slot)];
    if (!state) state = std::make_unique<T>();
    return static_cast<T&>(*state);
  }

  // --- what the waits read and set ---
  RunOutput& output() { return m_output; }
  bool on_gui_thread() const { return std::this_thread::get_id() == m_main_thread; }
  // The run has been asked to stop, or an error stopped it.
  bool stop_requested() const { return m_run.stop_requested(); }
  bool cleanup_in_progress() const { return m_in_cleanup; }
  // Mouse buttons seen held down by a wait: 0 left, 1 right, 2 middle.
  // Taking a flag clears it.
  void set_mouse_seen(int button) { m_mouse_seen[button] = true; }
  bool take_mouse_seen(int button) { return m_mouse_seen[button].exchange(false); }
  // The minute (minutes since the epoch) of the last periodic log write.
  int64_t& last_log_minute() { return m_last_log_minute; }
  // The number of COM event sinks that OLEEVENT registered.
  int32_t event_sink_count() const { return m_event_sinks; }
  void set_event_sink_count(int32_t count) { m_event_sinks = count; }

 private:
  friend class CallPath;
  friend class ScriptThreads;
  friend class FrameHost;
  friend class CheckHost;  // the block checks share the compiled statements and the function lookup

  // The compiled form of [statement], made on first use.
  const CompiledStatement& compiled(int32_t statement) {
    if (CompiledStatement* s = m_compiled[statement].load(std::memory_order_acquire)) return *s;
    return compile_now(statement);
  }
  const CompiledStatement& compile_now(int32_t statement);
  bool before_statement(CallFrame& frame);
  void report_exception(CallFrame& frame, const std::exception& e);
  // Runs [body]'s code in [frame] from its first statement to its end;
  // or, with [until] >= 0, a handler part: from position [from] until a
  // statement at [until] or beyond is next, the counter then left there.
  // [finally_level]: under OPTION FINALLY, the stop level that the run
  // holds back (each statement of the part runs as if no stop were asked
  // for) is gathered there.
  void run_code(CallFrame& frame, const BodyCode& body, int32_t from = 1, int32_t until = -1,
                int32_t* finally_level = nullptr);
  // The body of the function of [shape] in [frame]: its code, or, for a
  // body the checks would have refused, their error.
  void run_function_body(CallFrame& frame, const FunctionShape& shape);
  // A number assignment by its plans, as the statement's runner takes it
  // first; false when they gave up (nothing happened then).
  bool run_fast_assign(CallFrame& frame, const CompiledStatement& s);
  void run_statement(CallFrame& frame, const CompiledStatement& s);
  void run_plain(CallFrame& frame, const CompiledStatement& s);
  bool run_append(CallFrame& frame, const CompiledStatement& s);
  // A number plan's answer into [slot]; false (nothing stored) when the
  // plan gave up, and then [slot] may be null.
  [[gnu::always_inline]] bool store_plan_answer(Value* slot, FastOutcome outcome, double number, bool truth) {
    switch (outcome) {
      case FastOutcome::Number: slot->set_r8(finish_number(number)); return true;
      case FastOutcome::Truth: *slot = truth ? m_store.true_value() : m_store.false_value(); return true;
      default: return false;
    }
  }
  bool run_self_chain(CallFrame& frame, const CompiledStatement& s);
  bool run_target_step(CallFrame& frame, const CompiledStatement& s);
  // A running FOR loop: its end and step, the variable's value at the
  // start of the pass and where the variable is.
  // Left unset until for_start: a flat body keeps one per FOR on the stack
  // of every call.
  struct ForPass {
    double value, end, step;
    const NameRef* name;
    int32_t slot;
    bool active;  // in a flat body: the loop is running
  };
  bool for_start(CallFrame& frame, const CompiledStatement& s, ForPass& pass);
  // OPTIMIZATION: a local double variable is tested and stepped here,
  // inline; anything else out of line.
  [[gnu::always_inline]] bool for_test(CallFrame& frame, ForPass& pass) {
    if (pass.slot >= 0) {
      Variable& var = frame.variables[pass.slot];
      if (!var.is_array() && var.values[0].is(VarType::R8)) {
        double v = pass.value = var.values[0].as_r8();
        return pass.step > 0 ? !(v > pass.end) : !(v < pass.end);
      }
    }
    return general_for_test(frame, pass);
  }
  bool general_for_test(CallFrame& frame, ForPass& pass);
  void general_for_advance(CallFrame& frame, const CompiledStatement& s, const ForPass& pass);
  // The step after a pass, then the test: whether another pass runs.
  // OPTIMIZATION: a local variable's new value is the one tested, not
  // read back.
  [[gnu::always_inline]] bool for_step(CallFrame& frame, const CompiledStatement& s, ForPass& pass) {
    if (pass.slot >= 0 && !frame.variables[pass.slot].is_array()) {
      double v = pass.value + pass.step;
      frame.variables[pass.slot].values[0].set_r8(v);
      pass.value = v;
      return pass.step > 0 ? !(v > pass.end) : !(v < pass.end);
    }
    general_for_advance(frame, s, pass);
    return !frame.error && !m_run.stopped() && for_test(frame, pass);
  }
  int32_t choose_case(CallFrame& frame, const CompiledStatement& s);
  void run_print(CallFrame& frame, const CompiledStatement& s);
  void run_dim(CallFrame& frame, const CompiledStatement& s);
  void write_name(CallFrame& frame, const NameRef& name, const Value& value);
  // The same with [name]'s indices evaluated already.
  void write_indexed(CallFrame& frame, const NameRef& name, std::span<const Value> indices, const Value& value);
  // Member chains (member_calls.cpp).
  bool member_base(CallFrame& frame, const MemberChain& chain, Value& base, size_t& first);
  bool member_step(CallFrame& frame, const Value& object, const MemberStep& step, MemberAccess access,
                   const Value* put_value, const std::u16string& chain_text, MemberOutcome& outcome);
  void run_member_statement(CallFrame& frame, const CompiledStatement& s, const Value* put_value);
  bool named_array(CallFrame& frame, const CompiledExpression& expression, Value& out);
  void start_main_com();
  // A script thread of slot [slot] starts; [frame] of one ends (its values
  // go there, before COM does).
  void thread_started(int32_t slot);
  void thread_ending(CallFrame& frame);
  void release_run_objects();
  void run_with(CallFrame& frame, const CompiledStatement& s);
  void run_exitexit(CallFrame& frame, const CompiledStatement& s);
  // [innermost_loop]: the statement of the loop around it, or -1.
  void run_break(CallFrame& frame, const CompiledStatement& s, int32_t innermost_loop);
  int32_t leave_blocks(CallFrame& frame, const BodyCode& body, int32_t from, int32_t& position);
  bool leave_loop(CallFrame& frame, int32_t start, int32_t closer, bool& continue_loop);
  void finish_loop(CallFrame& frame, int32_t start, int32_t closer);
  void unwind_to(CallFrame& frame, int32_t start, int32_t end);
  bool is_true(const Value& v) const;
  // The stop form's pause holds the main script (called once paused()
  // answered yes); a script thread waits while its slot is suspended and
  // ends when its slot is to be ended.
  void wait_while_paused();
  void wait_while_suspended(CallFrame& frame);
  // OPTIMIZATION: the count inline; the clock only every 64th statement.
  // The calls handed over are looked for only when the attention word
  // says some wait.
  [[gnu::always_inline]] void service_between_statements() {
    if (++m_statements_since_pump >= k_statements_per_pump) pump_if_due();
    if (!m_attention.quiet()) [[unlikely]] m_main_calls.service();
  }
  // Whether a loop's pass ends the loop before its test: the frame exits,
  // holds an error or a BREAK, or the run stopped or was asked to stop.
  [[gnu::always_inline]] bool pass_stops(const CallFrame& frame) const {
    return frame.exit || frame.error || frame.break_count > 0 || (!m_attention.quiet() && m_run.stop_requested());
  }
  // The checks before a statement when the attention word is not quiet.
  bool look_before_statement(CallFrame& frame);
  void pump_if_due();
  void show_error_now(CallFrame& frame, std::u16string text, const std::u16string& location);
  void assign(CallFrame& frame, const CompiledStatement& s, const Value& value);

  // TRY at run time.
  void run_try(CallFrame& frame, const CompiledStatement& s);
  void run_finally_statement(CallFrame& frame);
  void run_except_statement(CallFrame& frame);
  bool catch_error(CallFrame& frame);
  bool taken_by_try(CallFrame& frame);
  std::u16string record_error(CallFrame& frame, std::u16string& text);
  void run_pending_finally(CallFrame& frame);
  void run_handler(CallFrame& frame, const TryRecord& record);

  // User functions.
  // The parameter list and length of [function], read once and kept.
  const FunctionShape& function_shape(int32_t function) {
    if (FunctionShape* shape = m_function_shapes[function].load(std::memory_order_acquire)) return *shape;
    return make_function_shape(function);
  }
  const FunctionShape& make_function_shape(int32_t function);
  void clear_function_shapes();
  int32_t find_function(std::u16string_view name, const CallFrame& frame, std::u16string& module) const;
  int32_t plain_function(const CallSite& site, const CallFrame& frame, const FunctionShape*& shape);  // function_shape.h
  int32_t look_up_plain_function(const CallSite& site, const CallFrame& frame, const FunctionShape*& shape);
  // What [site] calls from [frame] (find_function's answer): remembered in
  // the site for the frame's module; looked up into [scratch] when it may
  // not be (a name after WITH's ".", the sites' memory switched off).
  using SiteScratch = std::optional<SiteTarget>;
  const SiteTarget* remembered_target(const CallSite& site, const CallFrame& frame) const;  // function_shape.h
  const SiteTarget& site_target(const CallSite& site, const CallFrame& frame, SiteScratch& scratch);  // function_shape.h
  const SiteTarget& resolve_site(const CallSite& site, const CallFrame& frame, SiteScratch& scratch);
  // Number functions (number_functions.cpp). number_function() is null
  // when [function] is none; it is worked out once.
  const NumberFunction* number_function(int32_t function, const FunctionShape& shape);  // function_shape.h
  const NumberFunction* find_number_functions(int32_t function);
  std::unique_ptr<NumberFunction> make_number_function(const FunctionShape& shape);
  enum class NumberCall : uint8_t { NotTaken, Done, Abandoned };
  NumberCall try_number_call(const FunctionShape& shape, const CallSite& site, CallFrame& caller, ThreadRun& run,
                             double& answer);
  struct NumberContext;
  bool number_checks(NumberContext& context);
  bool run_number_body(const FunctionShape& shape, double* registers, NumberContext& context);
  bool number_value(const NumberFunction& numbers, const NumberPlan& plan, const double* registers,
                    NumberContext& context, double& number, bool& truth);
  bool number_steps(const NumberFunction& numbers, const NumberPlan& plan, const double* registers,
                    NumberContext& context, double& number, bool& truth);
  bool number_call(const NumberFunction& numbers, const NumberOp& op, const double* registers,
                   NumberContext& context, double& answer);
  int32_t declare_scalar(CallFrame& f, const std::u16string& name, const NameKey& key, int32_t expected);
  Value start_thread(const CompiledExpression& call, CallFrame& frame);

  RunOutput& m_output;
  BuiltinLibrary* m_library = nullptr;
  ObjectBridge* m_bridge = nullptr;
  std::atomic<int32_t> m_pending_events{0};
  std::array<std::atomic<bool>, VariableStore::k_execution_slots> m_com_ignored{};
  bool m_main_com_started = false;  // thread_started(0) was called for this run
  DllCaller* m_dll_caller = nullptr;
  Program m_program;
  VariableStore m_store;
  std::vector<std::atomic<CompiledStatement*>> m_compiled;
  std::vector<std::atomic<FunctionShape*>> m_function_shapes;
  static constexpr int32_t k_statements_per_pump = 64;
  int32_t m_statements_since_pump = k_statements_per_pump - 1;  // the first statement pumps
  uint64_t m_last_pump = 0;  // platform::milliseconds_now() of the last pump
  bool m_number_functions = true;
  bool m_plans = true;
  bool m_compiled_expressions = true;
  bool m_handed_arguments = true;
  bool m_hash_instructions = true;
  bool m_call_sites = true;
  std::mutex m_number_lock;  // while number functions are worked out
  uint64_t m_generation = 0;  // new for every load: tells the frame pools apart
  std::unique_ptr<ScriptThreads> m_threads;
  // Read first before every statement: see attention.h.
  Attention m_attention;
  MainThreadCalls m_main_calls;
  std::array<std::function<void()>, static_cast<size_t>(CleanupStep::Count)> m_cleanup_steps;
  std::unique_ptr<GlobalSnapshot> m_globals_at_start;
  std::atomic<bool> m_in_cleanup{false};
  std::atomic<int32_t> m_com_error_code{0};
  std::mutex m_states_lock;
  std::array<std::unique_ptr<BuiltinState>, static_cast<size_t>(BuiltinStateSlot::Count)> m_builtin_states;
  std::array<std::atomic<bool>, 3> m_mouse_seen{};
  int64_t m_last_log_minute = -1;
  std::atomic<int32_t> m_event_sinks{0};

  RunState m_run;
  CallPath m_calls{*this, m_program, m_store, m_run};
  std::thread::id m_main_thread;
};

// A value's PRINT text: Empty gives "", COM objects their reference number
// or "NOTHING", Null "NULL", Error "ERROR", anything else its text form.
std::u16string display_text(const Value& value);

// The message of a statement or built-in that ran out of a resource: memory
// (std::bad_alloc) or the longest text (TextTooLong); none for another
// exception, which each caller words itself.
std::optional<std::u16string> exhaustion_message(const std::exception& e);

}  // namespace vesk
