// The engine configurations, and generated scripts run under each of them:
// every configuration prints and reports what the default one does.
#include "engine/runtime/engine_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "engine_comparison.h"
#include "program_generator.h"
#include "run_support.h"

namespace vesk::test {
namespace {

const std::vector<std::string> k_number_function{"FUNCTION TWICE(N)", "RESULT = N * 2", "FEND"};

class EngineChoices : public RunTest {};

TEST_F(EngineChoices, DefaultComesFirstAndTheOthersSwitchShortcutsOff) {
  ASSERT_FALSE(engine_choices().empty());
  const EngineChoice& first = engine_choices().front();
  EXPECT_EQ(first.name, "default");
  EXPECT_TRUE(first.number_functions && first.plans && first.call_sites && first.expressions && first.name_caches &&
              first.handed_arguments && first.hash_instructions);
  const EngineChoice* general = find_engine_choice("general");
  ASSERT_NE(general, nullptr);
  EXPECT_FALSE(general->number_functions || general->plans || general->call_sites || general->expressions ||
               general->name_caches || general->handed_arguments || general->hash_instructions);
  EXPECT_EQ(find_engine_choice("GENERAL"), nullptr);
  EXPECT_EQ(find_engine_choice(""), nullptr);
  for (const EngineChoice& choice : engine_choices()) EXPECT_EQ(find_engine_choice(choice.name), &choice);
}

// Applied before the load, a configuration decides whether a function
// that only computes runs on doubles; the answer is the same either way.
TEST_F(EngineChoices, ApplyingOneSettlesTheShortcutsOfTheNextLoad) {
  for (const EngineChoice& choice : engine_choices()) {
    SCOPED_TRACE(std::string(choice.name));
    apply_engine_choice(choice, interpreter);
    host.lines.clear();
    ASSERT_TRUE(run({"PRINT TWICE(21)"}, k_number_function)) << load_error;
    EXPECT_EQ(host.lines, std::vector<std::string>{"42"});
    EXPECT_EQ(interpreter.is_number_function(u"TWICE"), choice.number_functions);
  }
}

TEST(EngineComparison, ATranscriptHoldsPrintsErrorsWithTheirPlaceAndTheExit) {
  diff::Transcript run = diff::run_script({"PRINT \"a\"", "X = 1 MOD 0", "PRINT \"b\""}, engine_choices().front());
  EXPECT_TRUE(run.loaded);
  EXPECT_TRUE(run.error_shown);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], "print: a");
  EXPECT_NE(run.lines[1].find("| at line 2: X = 1 MOD 0"), std::string::npos) << run.lines[1];
  diff::Transcript unloaded = diff::run_script({"FOR I = 1 TO 2"}, engine_choices().front());
  EXPECT_FALSE(unloaded.loaded);
  EXPECT_EQ(unloaded.lines.size(), 1u);
}

// The differential fuzzer's smoke test: a few hundred generated scripts,
// each loaded and run under every configuration. The scripts must load
// (all but a few: the checks refuse a text literal in arithmetic, which
// the generator makes now and then; many refusals mean it has drifted from
// the language) and end within their budget, and together they must reach
// the paths being compared. VESK_DIFF_PROGRAMS and VESK_DIFF_FIRST_SEED
// make it a longer search by hand.
uint32_t from_environment(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST(EngineComparison, GeneratedScriptsRunAlikeUnderEveryConfiguration) {
  const uint32_t k_programs = from_environment("VESK_DIFF_PROGRAMS", 300);
  const uint32_t first_seed = from_environment("VESK_DIFF_FIRST_SEED", 1);
  const std::vector<std::u16string> numbers{u"NF0", u"NF1"};
  int loaded = 0, caught = 0, stopped = 0, on_doubles = 0, differences = 0;
  std::string refused;
  for (uint32_t seed = first_seed; seed < first_seed + k_programs; ++seed) {
    std::string bytes = diff::seed_bytes(seed);
    diff::Choices choices(bytes);
    std::vector<std::string> program = diff::generate_program(choices);
    diff::Comparison comparison = diff::compare_engines(program, numbers);
    const diff::Transcript& first = comparison.runs.front();
    std::string text;
    for (const std::string& line : program) text += line + "\n";
    loaded += first.loaded;
    if (!first.loaded && refused.empty()) refused = "seed " + std::to_string(seed) + ":\n" + text + first.lines.back();
    EXPECT_FALSE(first.exhausted) << "seed " << seed << ":\n" << text;
    if (!comparison.difference.empty() && ++differences <= 3) ADD_FAILURE() << "seed " << seed << ": " << comparison.difference;
    for (const std::string& line : first.lines) caught += line.rfind("print: caught ", 0) == 0;
    stopped += first.error_shown;
    on_doubles += first.number_functions > 0;
  }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(loaded, static_cast<int>(k_programs * 9 / 10)) << "the first refused:\n" << refused;
  EXPECT_GT(caught, static_cast<int>(k_programs / 3));
  EXPECT_GT(stopped, static_cast<int>(k_programs / 10));
  EXPECT_GT(on_doubles, static_cast<int>(k_programs / 10));
}

}  // namespace
}  // namespace vesk::test
