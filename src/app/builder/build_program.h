// Building a program from a script: the host assembles and enciphers the
// script, and a copy of the host receives it as a resource together with
// the option letters and the inherited settings.
#pragma once

#include <string>

#include "app/builder/builder_options.h"

namespace vesk::builder {

struct BuildOutcome {
  bool ok = false;
  std::u16string program;  // the program file written (or meant)
  std::u16string message;  // why the build failed
};

// Builds [options] with the host program [host] (vesk.exe). The program is
// written under a temporary name in its folder and moved into place only
// when complete, so a failure leaves no half-written program and an older
// program of that name whole.
BuildOutcome build_program(const BuildOptions& options, const std::u16string& host);

}  // namespace vesk::builder
