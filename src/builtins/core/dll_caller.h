// Installing the DEF_DLL caller of this system into an interpreter.
#pragma once

namespace vesk {

class Interpreter;

// On Windows the caller that loads libraries and calls their functions;
// elsewhere nothing, and DEF_DLL calls are not available.
void install_dll_caller(Interpreter& interpreter);

}  // namespace vesk
