// What the options dialog edits: the recorder's options and the four hot
// keys the launcher registers from its settings, read with their defaults
// and written back as the settings file holds them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/host/hot_keys.h"
#include "app/recorder/recorder_world.h"
#include "app/settings/settings_file.h"

namespace vesk::host {

// A hot key the options dialog sets: its identifier, its key in section
// SET and the setting a missing or empty part takes.
struct LauncherHotKey {
  HotKeyId id;
  std::u16string_view setting;
  std::u16string_view fallback;
};

// In the dialog's order: play, stop, record, tray.
inline constexpr std::array<LauncherHotKey, 4> k_launcher_hot_keys = {{
    {k_hot_key_play, u"PlayHotKey", u"1,2"},
    {k_hot_key_stop, u"StopHotKey", u"2,2"},
    {k_hot_key_rec, u"RecHotKey", u"3,2"},
    {k_hot_key_tray, u"TrayHotKey", u"14,5"},
}};

// The entry of [id] in k_launcher_hot_keys (the launch-menu key is none of
// them: nothing).
const LauncherHotKey* launcher_hot_key(HotKeyId id);

struct LauncherOptions {
  bool high_level_recording = false;  // RecLevel "1"
  bool no_extra_moves = false;        // NotExtraMovRec
  bool relative_mouse = false;        // MouseOrg
  bool copy_to_clipboard = false;     // Cp2Clipboard
  std::array<HotKeyIndexes, 4> hot_keys{};  // in the order of k_launcher_hot_keys
};

// The options as the settings hold them; a hot key that does not read (an
// index outside its table) shows as its default.
LauncherOptions read_launcher_options(SettingsFile& settings);
void write_launcher_options(SettingsFile& settings, const LauncherOptions& options);

// What a recording takes from the settings when it starts. RecLevel is a
// whole number (2 and more: the high level with its command lines as
// comments); a missing or unreadable value is the low level.
recorder::RecorderSettings read_recorder_settings(SettingsFile& settings);

// The two mouse check boxes mean something only to the low-level recorder.
inline bool mouse_options_enabled(bool high_level_recording) { return !high_level_recording; }

}  // namespace vesk::host
