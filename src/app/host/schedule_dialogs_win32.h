// The launcher's editing dialogs: the launch menu, the schedule table and
// a slot's timer setting. Each writes the settings file when closed with
// OK. Windows only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "app/settings/settings_file.h"

namespace vesk::host {

// The launch-menu editing dialog: the entries, their sub-menu items, the
// separate-process flag, `Position` and the launch-menu hot key. True when
// it saved.
bool show_launch_menu_dialog(HWND owner, SettingsFile& settings);

// The schedule dialog: one row per slot with its command, its rule (set
// through the timer-setting dialog) and the separate-process flag, and the
// options WakeUp and Sound. True when it saved.
bool show_schedule_dialog(HWND owner, SettingsFile& settings);

// The timer-setting dialog for [rule]; the rule composed (empty for none),
// or nothing when cancelled.
std::optional<std::u16string> show_timer_dialog(HWND owner, const std::u16string& rule);

}  // namespace vesk::host
