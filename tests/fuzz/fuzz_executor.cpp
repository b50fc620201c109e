// Fuzzes the executor: each input is a whole script, assembled, loaded,
// checked and run as vesk-cli runs it, with the core built-ins. Waiting
// (SLEEP) and the floating-point control word (SET8087CW) answer 0 without
// doing anything; the window built-ins are not available in this build
// anyway. File names reach nothing outside the process's private folder
// (the platform layer's confinement), which is emptied after every input.
// A run stops after a number of statements or a time, whichever comes
// first; the end-of-run cleanup joins any script thread it started.
// Reproduce a finding with: build/fuzz/fuzz_executor FILE
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "builtins/core/dispatch.h"
#include "engine/loader/assembly.h"
#include "engine/runtime/block_checks.h"
#include "fuzz_support.h"
#include "platform/portable/file_confinement.h"
#include "support/text.h"

using namespace vesk;

namespace {

constexpr int64_t k_statement_budget = 50000;
constexpr int k_time_budget_ms = 500;

// Shows nothing, answers every question with "abort", and asks the run to
// stop after k_statement_budget statements. The engine asks paused() before
// every statement of the main script (a host that may pause), which is
// where they are counted.
class BudgetOutput : public RunOutput {
 public:
  BudgetOutput() : RunOutput(true) {}
  void print_line(const std::u16string&) override {}
  void show_error(const std::u16string&, const std::u16string&) override {}
  bool paused() const override {
    if (m_interpreter && ++m_statements == k_statement_budget) m_interpreter->request_stop();
    return false;
  }
  void start(Interpreter& interpreter) {
    m_interpreter = &interpreter;
    m_statements = 0;
  }

 private:
  Interpreter* m_interpreter = nullptr;
  mutable int64_t m_statements = 0;
};

// Asks the run to stop once it has taken k_time_budget_ms, as a host's
// stop button does from another thread: loops with empty bodies and long
// number functions ask no pause question, but every loop pass looks at
// the stop. One thread for the whole process, armed for each run.
class Watchdog {
 public:
  explicit Watchdog(Interpreter& interpreter) : m_interpreter(interpreter), m_thread([this] { watch(); }) {}
  void arm() {
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_time_budget_ms);
    m_armed = true;
    m_changed.notify_one();
  }
  void disarm() {
    std::lock_guard guard(m_lock);
    m_armed = false;
  }

 private:
  void watch() {
    std::unique_lock guard(m_lock);
    for (;;) {
      if (!m_armed) {
        m_changed.wait(guard);
      } else if (m_changed.wait_until(guard, m_deadline) == std::cv_status::timeout && m_armed) {
        m_interpreter.request_stop();
        m_armed = false;
      }
    }
  }

  Interpreter& m_interpreter;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::chrono::steady_clock::time_point m_deadline;
  bool m_armed = false;
  std::thread m_thread;  // runs until the process ends (libFuzzer leaves by exit())
};

// The core library with the waits and the control word left out.
class ScriptBuiltins : public BuiltinLibrary {
 public:
  explicit ScriptBuiltins(BuiltinLibrary& core) : m_core(core) {}
  std::optional<Completion> call(Interpreter& interpreter, const CallSite& call, CallFrame& frame) override {
    std::u16string_view name = call.name;
    if (starts_with(name, u"GLOBAL.")) name.remove_prefix(7);
    if (name == u"SLEEP" || name == u"SET8087CW") return m_core.bounds(name) ? std::optional(Completion(Value::i4(0))) : std::nullopt;
    return m_core.call(interpreter, call, frame);
  }
  std::optional<ArgumentBounds> bounds(std::u16string_view name) const override { return m_core.bounds(name); }

 private:
  BuiltinLibrary& m_core;
};

struct Runner {
  BudgetOutput output;
  Interpreter interpreter{output};
  std::unique_ptr<ScriptBuiltins> library;
  Watchdog watchdog{interpreter};

  Runner() {
    platform::confine_files(fuzz::private_folder());
    install_core_builtins(interpreter);
    library = std::make_unique<ScriptBuiltins>(*interpreter.library());
    interpreter.set_library(library.get());
  }
};

// Leaves the private folder empty for the next input.
void empty_private_folder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(fuzz::private_folder()), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Runner* runner = new Runner();
  Interpreter& interpreter = runner->interpreter;
  // CALL targets are evaluated by the interpreter, as vesk-cli has them.
  auto call_target = [&interpreter](std::u16string_view target, std::u16string& error) {
    return interpreter.call_target(target, error);
  };
  // The budget holds from the assembly on: a CALL target may call.
  runner->output.start(interpreter);
  runner->watchdog.arm();
  loader::FileTimes times;
  loader::Assembler assembler(times, call_target);
  loader::AssemblyInput input;
  input.in_memory_script = fuzz::lines_of(fuzz::bytes_of(data, size));
  loader::AssemblyResult assembled = assembler.assemble(input);
  LoadError error;
  if (assembled.ok && interpreter.load(assembled.run_text, error) && check_blocks(interpreter, error))
    interpreter.run_main({u".", u"2"});
  runner->watchdog.disarm();
  interpreter.cleanup();
  empty_private_folder();
  return 0;
}
