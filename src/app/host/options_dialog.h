// The options dialog TFSetset: the recording method and its options, the
// play, stop, record and tray hot keys, and the way to the schedules.
// Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "app/host/launcher_options.h"

namespace vesk::host {

// The dialog's controls, for the host's tests and its own code.
enum OptionsControl : int {
  k_options_low_level = 201,
  k_options_high_level,
  k_options_no_extra_moves,
  k_options_relative_mouse,
  k_options_copy_to_clipboard,
  k_options_first_key = 211,       // 211 to 214, in the order of k_launcher_hot_keys
  k_options_first_modifier = 221,  // 221 to 224
  k_options_schedules = 230,
};

// Shows the dialog over [owner] with [current] and waits for it; the
// options chosen when OK was pressed, nothing when it was cancelled.
// [open_schedules] is the schedule button's action, with the dialog as
// the owner of what it opens.
std::optional<LauncherOptions> show_options_dialog(HWND owner, const LauncherOptions& current,
                                                   const std::function<void(HWND)>& open_schedules);

}  // namespace vesk::host
