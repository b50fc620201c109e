// The hot-key tables' labels and the options dialog's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/host/launcher_options.h"
#include "support/utf.h"

namespace vesk::host {
namespace {

// A label of one ASCII character is its own virtual-key code. An "F" label adds its number to
// 0x6F, so F5 gives 0x74.
TEST(HotKeyTable, EachLabelNamesTheKeyThatIsRegistered) {
  for (int32_t i = 0; i < k_hot_key_count; ++i) {
    std::u16string label(hot_key_label(i));
    uint32_t vk = *hot_key_virtual_key(i);
    if (label.size() == 1 && label[0] < 0x80) {
      EXPECT_EQ(vk, static_cast<uint32_t>(label[0])) << i;  // letters and digits are their own keys
    } else if (label[0] == u'F' && label.size() > 1) {
      EXPECT_EQ(vk, 0x6Fu + std::stoul(utf16_to_utf8(label.substr(1)))) << i;  // F1 is 0x70
    }
  }
  EXPECT_EQ(hot_key_label(9), u"↑");
  EXPECT_EQ(*hot_key_virtual_key(9), 0x26u);
  EXPECT_EQ(*hot_key_virtual_key(12), 0x25u);  // ←
  // Index 55 gives an empty label, and so does modifier 6.
  EXPECT_EQ(hot_key_label(55), u"");
  EXPECT_EQ(hot_key_modifier_label(6), u"");
}

// Each setting is "key,modifier", and the modifiers map as 2 to ALT, 3 to SHIFT+CTRL, 4 to
// SHIFT+ALT and 5 to CTRL+ALT. "54,-1" with "9,3" gives SHIFT+CTRL+0, not the ↑ of key 9. An empty
// first value reads the second one. "1,6" fails even though the second value is valid.
TEST(HotKeyTable, SettingsReadAsTheTextTheUserSeesAndWriteBackTheSame) {
  EXPECT_EQ(hot_key_text(*read_hot_key_indexes(u"1,2", u"")), u"ALT+F1");
  EXPECT_EQ(hot_key_text(*read_hot_key_indexes(u"14,5", u"")), u"CTRL+ALT+W");
  EXPECT_EQ(hot_key_text(*read_hot_key_indexes(u"54,-1", u"9,3")), u"SHIFT+CTRL+0");
  EXPECT_EQ(hot_key_text(*read_hot_key_indexes(u"", u"21,4")), u"SHIFT+ALT+End");
  EXPECT_FALSE(read_hot_key_indexes(u"1,6", u"1,2"));
  // Every key and modifier pair that hot_key_setting writes must read back unchanged.
  for (int32_t key = 0; key < k_hot_key_count; ++key)
    for (int32_t modifier = 0; modifier < k_hot_key_modifier_count; ++modifier) {
      std::optional<HotKeyIndexes> back = read_hot_key_indexes(hot_key_setting({key, modifier}), u"");
      ASSERT_TRUE(back);
      EXPECT_EQ(back->key, key);
      EXPECT_EQ(back->modifier, modifier);
    }
}

class LauncherOptionsTest : public ::testing::Test {
 protected:
  LauncherOptionsTest() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "app");
    settings.set_retry_pause_ms(0);
  }
  ~LauncherOptionsTest() override { std::filesystem::remove_all(dir); }

  // A folder of each test's own: ctest runs the tests of this file side by side.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (std::string("vesk-launcher-options-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  SettingsFile settings{{utf8_to_utf16(dir.string()), u"VESK.INI", utf8_to_utf16((dir / "app").string())}};
};

// StopHotKey names key 99 and RecHotKey has no key, so both fall back to defaults. The expected
// table lists every slot's default in the order of hot_keys.
TEST_F(LauncherOptionsTest, MissingAndUnreadableKeysShowAsTheirDefaults) {
  settings.write(u"SET", u"StopHotKey", u"99,2");  // outside the key table
  settings.write(u"SET", u"RecHotKey", u",1");
  LauncherOptions options = read_launcher_options(settings);
  EXPECT_FALSE(options.high_level_recording);
  EXPECT_FALSE(options.copy_to_clipboard);
  const HotKeyIndexes expected[4] = {{1, 2}, {2, 2}, {3, 1}, {14, 5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(options.hot_keys[i].key, expected[i].key) << i;
    EXPECT_EQ(options.hot_keys[i].modifier, expected[i].modifier) << i;
  }
}

// Flags are written as "1" or "0", and hot_keys[3] is written to TrayHotKey as "key,modifier".
TEST_F(LauncherOptionsTest, WhatIsWrittenIsReadBack) {
  LauncherOptions options;
  options.high_level_recording = true;
  options.relative_mouse = true;
  options.hot_keys = {{{23, 0}, {24, 1}, {45, 3}, {9, 4}}};
  write_launcher_options(settings, options);
  EXPECT_EQ(settings.read(u"SET", u"RecLevel"), u"1");
  EXPECT_EQ(settings.read(u"SET", u"NotExtraMovRec"), u"0");
  EXPECT_EQ(settings.read(u"SET", u"MouseOrg"), u"1");
  EXPECT_EQ(settings.read(u"SET", u"TrayHotKey"), u"9,4");
  LauncherOptions back = read_launcher_options(settings);
  EXPECT_TRUE(back.high_level_recording);
  EXPECT_TRUE(back.relative_mouse);
  EXPECT_FALSE(back.no_extra_moves);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back.hot_keys[i].key, options.hot_keys[i].key) << i;
    EXPECT_EQ(back.hot_keys[i].modifier, options.hot_keys[i].modifier) << i;
  }
  EXPECT_EQ(launcher_hot_key(k_hot_key_tray)->setting, u"TrayHotKey");
  // The launch-menu key has no entry in this table, so launcher_hot_key returns nullptr for it.
  EXPECT_EQ(launcher_hot_key(k_hot_key_lunch_menu), nullptr);
}

// With nothing written, the level is low. RecLevel 2 counts as high level. A flag is true only
// when its text is "1", so "yes" reads as false.
TEST_F(LauncherOptionsTest, RecorderSettingsReadTheLevelAsANumberAndTheFlagsAsOne) {
  EXPECT_FALSE(read_recorder_settings(settings).high_level());
  settings.write(u"SET", u"RecLevel", u"2");
  settings.write(u"SET", u"MouseOrg", u"1");
  settings.write(u"SET", u"NotClassRec", u"1");
  settings.write(u"SET", u"NotExtraMovRec", u"yes");
  recorder::RecorderSettings read = read_recorder_settings(settings);
  EXPECT_EQ(read.rec_level, 2);
  EXPECT_TRUE(read.mouse_org);
  EXPECT_TRUE(read.not_class_rec);
  EXPECT_FALSE(read.not_extra_mov_rec);
  // The options dialog shows level 2 as the high level.
  EXPECT_TRUE(read_launcher_options(settings).high_level_recording);
  // -1, 0, non-numeric text and empty text all read as the low level.
  for (const char16_t* low : {u"-1", u"0", u"x", u""}) {
    settings.write(u"SET", u"RecLevel", low);
    EXPECT_FALSE(read_recorder_settings(settings).high_level()) << static_cast<int>(low[0]);
  }
}

}  // namespace
}  // namespace vesk::host
