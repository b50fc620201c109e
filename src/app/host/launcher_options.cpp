// The options dialog's settings.
#include "app/host/launcher_options.h"

namespace vesk::host {
namespace {

constexpr char16_t k_set[] = u"SET";

bool flag(SettingsFile& settings, std::u16string_view key) { return settings.read(k_set, key) == u"1"; }

void write_flag(SettingsFile& settings, std::u16string_view key, bool on) {
  settings.write(k_set, key, on ? u"1" : u"0");
}

}  // namespace

const LauncherHotKey* launcher_hot_key(HotKeyId id) {
  for (const LauncherHotKey& key : k_launcher_hot_keys)
    if (key.id == id) return &key;
  return nullptr;
}

LauncherOptions read_launcher_options(SettingsFile& settings) {
  LauncherOptions options;
  options.high_level_recording = flag(settings, u"RecLevel");
  options.no_extra_moves = flag(settings, u"NotExtraMovRec");
  options.relative_mouse = flag(settings, u"MouseOrg");
  options.copy_to_clipboard = flag(settings, u"Cp2Clipboard");
  for (size_t i = 0; i < k_launcher_hot_keys.size(); ++i) {
    const LauncherHotKey& key = k_launcher_hot_keys[i];
    std::optional<HotKeyIndexes> read = read_hot_key_indexes(settings.read(k_set, key.setting), key.fallback);
    options.hot_keys[i] = read ? *read : *read_hot_key_indexes(key.fallback, key.fallback);
  }
  return options;
}

void write_launcher_options(SettingsFile& settings, const LauncherOptions& options) {
  write_flag(settings, u"RecLevel", options.high_level_recording);
  write_flag(settings, u"Cp2Clipboard", options.copy_to_clipboard);
  write_flag(settings, u"NotExtraMovRec", options.no_extra_moves);
  write_flag(settings, u"MouseOrg", options.relative_mouse);
  for (size_t i = 0; i < k_launcher_hot_keys.size(); ++i)
    settings.write(k_set, k_launcher_hot_keys[i].setting, hot_key_setting(options.hot_keys[i]));
}

}  // namespace vesk::host
