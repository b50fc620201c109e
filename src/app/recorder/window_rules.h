// Which windows the recorder writes lines for.
#pragma once

#include <string>

#include "app/recorder/recorder_world.h"

namespace vesk::recorder {

// True when [window] is a window the low level places with ACW lines.
bool is_valid_target(RecorderWorld& world, WindowHandle window);
// The title of [window] when it is a valid target, else the marker title.
std::u16string target_title(RecorderWorld& world, WindowHandle window);
// True for menus and pop-ups, which belong to the window that opened them.
bool is_menu_or_popup(RecorderWorld& world, WindowHandle window);
// True for the menus themselves: a click in them is a step towards a menu
// command.
bool is_menu(RecorderWorld& world, WindowHandle window);

}  // namespace vesk::recorder
