// The executable builder's dialog: the script, the program file, the option
// letters and the inherited settings.
#pragma once

#include "app/builder/builder_options.h"

namespace vesk::builder {

// Shows the dialog filled from [options]; true when the user chose to
// build, with [options] holding the choices (an empty program file is the
// one beside the script).
bool show_builder_dialog(BuildOptions& options);

}  // namespace vesk::builder
