// The virtual desktop: the rectangle of every monitor together, which
// the input, picture and accessibility built-ins bound their points by.
#pragma once

#include <windows.h>

namespace vesk::gui {

inline RECT virtual_desktop() {
  int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace vesk::gui
