// The call thunk of DEF_DLL (dll_thunk_win32.cpp): runs a prepared stack
// image through a function of a library. Windows only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/core/dll_image.h"

// Copies [bytes] of [image] onto the machine stack and calls [function];
// [flags]: 1 the caller removes the arguments (CDECL), 2 the result is a
// floating-point number. Fills [result]. Answers how many bytes the stack
// pointer is off after the call (0 when it is where the convention puts
// it). An exception that the function raises and does not handle itself
// ends the call: [result]'s exception holds its code, and the answer is 0.
extern "C" int32_t vesk_dll_call(const void* function, const void* image, size_t bytes, int32_t flags,
                                 vesk::DllRawResult* result);
