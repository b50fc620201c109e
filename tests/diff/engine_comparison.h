// Runs one script under every engine configuration, each in a fresh
// interpreter, and compares what reached the host: PRINT lines, errors
// with their locations, questions, the exit code.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime/engine_choice.h"

namespace vesk::diff {

struct Transcript {
  std::vector<std::string> lines;  // "print: ...", "error: MESSAGE | LOCATION", "question: ..."
  bool loaded = false;             // the script passed the pre-pass and the checks
  bool exhausted = false;          // the run met its statement budget and was stopped
  int exit_code = 0;
  bool error_shown = false;
  int number_functions = 0;  // of the script's functions, how many ran on doubles
};

// Runs the script [source] (source lines, as a file holds them) with
// [choice]. [number_names] are functions whose number-function state is
// asked after the run.
Transcript run_script(const std::vector<std::string>& source, const EngineChoice& choice,
                      const std::vector<std::u16string>& number_names = {});

struct Comparison {
  std::vector<Transcript> runs;  // one per configuration, in the table's order
  std::string difference;        // empty when every run agrees with the first
};

// Runs [source] under every configuration and compares the runs with the
// default one's. A run stopped by its budget is compared with nothing.
Comparison compare_engines(const std::vector<std::string>& source,
                           const std::vector<std::u16string>& number_names = {});

}  // namespace vesk::diff
