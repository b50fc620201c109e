// One script run per engine configuration, and the comparison of the runs.
#include "engine_comparison.h"

#include "builtins/core/dispatch.h"
#include "engine/loader/assembly.h"
#include "engine/runtime/block_checks.h"
#include "engine/runtime/interpreter.h"
#include "support/utf.h"

namespace vesk::diff {

namespace {

// Generated scripts end well within this; it only keeps a faulty engine
// from running forever where the host is asked (main-script statements).
constexpr int64_t k_statement_budget = 200000;

// Stands in for the host: every message becomes a text line in the transcript rather than being
// shown, and paused() doubles as the statement counter behind the budget.
class TranscriptOutput : public RunOutput {
 public:
  explicit TranscriptOutput(Transcript& transcript) : RunOutput(true), m_transcript(transcript) {}
  void print_line(const std::u16string& text) override { add("print: " + utf16_to_utf8(text)); }
  void show_error(const std::u16string& message, const std::u16string& location) override {
    add("error: " + utf16_to_utf8(message) + " | " + utf16_to_utf8(location));
  }
  bool ask_abort(const std::u16string& text, bool ok_only) override {
    add("question: " + utf16_to_utf8(text));
    // Answers the same way for every configuration, so each run takes the same path after a
    // question; the answer is true exactly when ok_only is false.
    return !ok_only;
  }
  void warn(const std::u16string& message, const std::u16string& location) override {
    add("warning: " + utf16_to_utf8(message) + " | " + utf16_to_utf8(location));
  }
  bool paused() const override {
    // Nothing is counted until watch() is called; the test is ==, so request_stop is asked once,
    // when the count reaches 200000, and later calls only keep counting.
    if (m_interpreter && ++m_statements == k_statement_budget) {
      m_transcript.exhausted = true;
      m_interpreter->request_stop();
    }
    // Never pauses; the stop request alone ends a run that is over budget.
    return false;
  }
  // Called only once the script has loaded, so anything that reaches paused() during assembly or
  // loading is not counted.
  void watch(Interpreter& interpreter) { m_interpreter = &interpreter; }

 private:
  void add(std::string line) { m_transcript.lines.push_back(std::move(line)); }

  Transcript& m_transcript;
  Interpreter* m_interpreter = nullptr;
  // Mutable because paused() is const yet must count.
  mutable int64_t m_statements = 0;
};

// Numbered form for the source listing ("1\tPRINT 1\n"), two-space indent for transcript lines.
std::string listing(const std::vector<std::string>& lines, bool numbered) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i)
    text += (numbered ? std::to_string(i + 1) + "\t" : "  ") + lines[i] + "\n";
  return text;
}

// Lines {"print: 1"} with exit 0, error shown and loaded give "  print: 1\n  (exit 0, error
// shown)\n".
std::string summary(const Transcript& run) {
  return listing(run.lines, false) + "  (exit " + std::to_string(run.exit_code) +
         (run.error_shown ? ", error shown" : "") + (run.loaded ? "" : ", not loaded") + ")\n";
}

}  // namespace

Transcript run_script(const std::vector<std::string>& source, const EngineChoice& choice,
                      const std::vector<std::u16string>& number_names) {
  Transcript transcript;
  TranscriptOutput output(transcript);
  Interpreter interpreter(output);
  install_core_builtins(interpreter);
  apply_engine_choice(choice, interpreter);
  // The assembler calls back into this interpreter for targets while assembling, before anything
  // is loaded.
  auto call_target = [&interpreter](std::u16string_view target, std::u16string& error) {
    return interpreter.call_target(target, error);
  };
  loader::FileTimes times;
  loader::Assembler assembler(times, call_target);
  loader::AssemblyInput input;
  for (const std::string& line : source) input.in_memory_script.push_back(utf8_to_utf16(line));
  loader::AssemblyResult assembled = assembler.assemble(input);
  LoadError error;
  // Short-circuit order: load only after assembly succeeded, block checks only after loading
  // succeeded; error is filled by whichever of the two failed.
  if (assembled.ok && interpreter.load(assembled.run_text, error) && check_blocks(interpreter, error)) {
    transcript.loaded = true;
    output.watch(interpreter);
    interpreter.run_main({});
  } else if (assembled.ok) {
    interpreter.report_load_error(error);
  } else {
    // Assembly failures never reach the interpreter, so they are recorded directly.
    transcript.lines.push_back("assembly: " + utf16_to_utf8(assembled.error));
  }
  // Runs on all three paths, before the exit code and error flag are read.
  interpreter.cleanup();
  transcript.exit_code = interpreter.exit_code();
  transcript.error_shown = interpreter.error_shown();
  if (transcript.loaded)
    for (const std::u16string& name : number_names) transcript.number_functions += interpreter.is_number_function(name);
  return transcript;
}

Comparison compare_engines(const std::vector<std::string>& source, const std::vector<std::u16string>& number_names) {
  Comparison comparison;
  for (const EngineChoice& choice : engine_choices())
    comparison.runs.push_back(run_script(source, choice, number_names));
  // Every run is compared only with the first configuration's run, which presumes engine_choices()
  // is not empty.
  const Transcript& first = comparison.runs.front();
  for (size_t i = 1; i < comparison.runs.size(); ++i) {
    const Transcript& other = comparison.runs[i];
    // A stopped run ends at whatever point the budget hit, so its output proves nothing either
    // way.
    if (first.exhausted || other.exhausted) continue;
    // number_functions and loaded are not part of the comparison.
    if (first.lines == other.lines && first.exit_code == other.exit_code && first.error_shown == other.error_shown)
      continue;
    // Run i belongs to engine_choices()[i], because the runs were pushed in table order.
    const EngineChoice& a = engine_choices()[0];
    const EngineChoice& b = engine_choices()[i];
    comparison.difference = "the engine configurations " + std::string(a.name) + " and " + std::string(b.name) +
                            " differ on this script:\n" + listing(source, true) + "-- " + std::string(a.name) + ":\n" +
                            summary(first) + "-- " + std::string(b.name) + ":\n" + summary(other);
    // Only the first differing configuration is reported.
    break;
  }
  return comparison;
}

}  // namespace vesk::diff
