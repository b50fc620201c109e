// DEF_DLL calls on systems other than Windows: there is no caller, and a
// call reports that it is not available here.
#ifndef _WIN32
#include "builtins/core/dll_caller.h"

namespace vesk {

void install_dll_caller(Interpreter&) {}

}  // namespace vesk
#endif
