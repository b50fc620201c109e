// Fuzzes the engine against itself: each input is a stream of choices
// from which a well-formed script is generated (tests/diff); the script
// runs under every engine configuration, each in a fresh interpreter with
// the core built-ins, and any difference in the PRINT lines, the errors
// and their locations or the exit is a finding. The script is printed with
// both transcripts before the target aborts.
// Reproduce a finding with: build/fuzz/fuzz_engine_diff FILE
#include <cstdio>
#include <cstdlib>

#include "engine_comparison.h"
#include "fuzz_support.h"
#include "program_generator.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The generated scripts use no files, but a private folder keeps any
  // that a fault would write away from everybody's, and the messages
  // English.
  fuzz::private_folder();
  diff::Choices choices(fuzz::bytes_of(data, size));
  std::vector<std::string> program = diff::generate_program(choices);
  diff::Comparison comparison = diff::compare_engines(program);
  if (!comparison.difference.empty()) {
    std::fputs(comparison.difference.c_str(), stderr);
    std::abort();
  }
  return 0;
}
