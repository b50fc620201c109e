// The options dialog's settings.
#include "app/host/launcher_options.h"

namespace vesk::host {
namespace {

// Reads and writes the launcher's options in section SET of the settings file. Check boxes are
// stored as "1" or "0" (write_flag), and only "1" reads back as on (flag). RecLevel goes through
// leading_number and the recorder settings. Each hot key is parsed with its table default as a
// fallback, and written back in the order of k_launcher_hot_keys.
constexpr char16_t k_set[] = u"SET";

bool flag(SettingsFile& settings, std::u16string_view key) { return settings.read(k_set, key) == u"1"; }

// The leading whole number of [text] (blanks before it skipped), 0 when
// there is none.
int leading_number(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  // A sign is taken once, before the digits: for "  -3x" the loop below reads 3, so the result is
  // -3. For "abc" or an empty text the result is 0.
  bool negative = i < text.size() && text[i] == u'-';
  if (negative || (i < text.size() && text[i] == u'+')) ++i;
  int value = 0;
  // Digits stop being taken once the value reaches 100000, which keeps the int from overflowing.
  // For "1234567" the value goes 12345, then 123456, and the last digit is ignored.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 100000; ++i) value = value * 10 + (text[i] - u'0');
  return negative ? -value : value;
}

void write_flag(SettingsFile& settings, std::u16string_view key, bool on) {
  settings.write(k_set, key, on ? u"1" : u"0");
}

}  // namespace

const LauncherHotKey* launcher_hot_key(HotKeyId id) {
  for (const LauncherHotKey& key : k_launcher_hot_keys)
    if (key.id == id) return &key;
  return nullptr;
}

recorder::RecorderSettings read_recorder_settings(SettingsFile& settings) {
  recorder::RecorderSettings recording;
  recording.rec_level = leading_number(settings.read(k_set, u"RecLevel"));
  recording.mouse_org = flag(settings, u"MouseOrg");
  recording.not_extra_mov_rec = flag(settings, u"NotExtraMovRec");
  recording.not_class_rec = flag(settings, u"NotClassRec");
  return recording;
}

LauncherOptions read_launcher_options(SettingsFile& settings) {
  LauncherOptions options;
  // The radio choice is whatever read_recorder_settings counts as high level, so the dialog shows
  // the same method a recording would use.
  options.high_level_recording = read_recorder_settings(settings).high_level();
  options.no_extra_moves = flag(settings, u"NotExtraMovRec");
  options.relative_mouse = flag(settings, u"MouseOrg");
  options.copy_to_clipboard = flag(settings, u"Cp2Clipboard");
  for (size_t i = 0; i < k_launcher_hot_keys.size(); ++i) {
    const LauncherHotKey& key = k_launcher_hot_keys[i];
    std::optional<HotKeyIndexes> read = read_hot_key_indexes(settings.read(k_set, key.setting), key.fallback);
    // An unreadable stored value falls back to the default parsed against itself. The dereference
    // relies on every table default parsing.
    options.hot_keys[i] = read ? *read : *read_hot_key_indexes(key.fallback, key.fallback);
  }
  return options;
}

void write_launcher_options(SettingsFile& settings, const LauncherOptions& options) {
  // RecLevel is written as a flag, "1" or "0", so it goes back to leading_number as 1 or 0.
  write_flag(settings, u"RecLevel", options.high_level_recording);
  write_flag(settings, u"Cp2Clipboard", options.copy_to_clipboard);
  write_flag(settings, u"NotExtraMovRec", options.no_extra_moves);
  write_flag(settings, u"MouseOrg", options.relative_mouse);
  for (size_t i = 0; i < k_launcher_hot_keys.size(); ++i)
    settings.write(k_set, k_launcher_hot_keys[i].setting, hot_key_setting(options.hot_keys[i]));
}

}  // namespace vesk::host
