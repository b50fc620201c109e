// The system's own libraries that the program does not import: loaded when
// first wanted, by name, from the system folder only. A library that is
// not one of the system's known libraries is otherwise looked for in the
// program's own folder first, where a file of the same name could have
// been put (a program run from a downloads folder). Windows only.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace vesk::platform {

// The function [name] of the system library [library] (a file name such as
// L"oleacc.dll"), or null when the library or the function is missing.
// The library stays loaded for the life of the process. A library that the
// program's manifest redirects (the common controls, version 6) comes in
// the version the manifest asks for.
FARPROC system_function(const wchar_t* library, const char* name);

// system_function typed as the function pointer [F].
template <typename F>
F system_function_as(const wchar_t* library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(system_function(library, name)));
}

// Registers the common-control window classes of [classes] (ICC_ flags),
// loading the common-controls library first. False when it cannot.
bool load_common_controls(DWORD classes);

}  // namespace vesk::platform
