// The schedule table: the slots of section SCHEDULE of the settings file,
// each a command, its timer rule and whether a script runs in a process of
// its own, and the table's two options.
//
// Keys: `MaxNumber` (the slot count, 40 when missing, held to 40 … 400),
// "S" n the command, "M" n the rule and "P" n "1" for a separate process,
// for n from 1; `WakeUp` and `Sound` "1" to wake the computer and to beep
// when a schedule runs. A colon inside a rule is kept in the file as
// "<#COLON>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/schedule/schedule_rule.h"
#include "app/settings/settings_file.h"

namespace vesk::schedule {

inline constexpr int k_min_slots = 40;
inline constexpr int k_max_slots = 400;

struct ScheduleSlot {
  std::u16string command;
  ScheduleRule rule;
  bool separate_process = false;
};

struct ScheduleTable {
  // Slot n is slots[n - 1].
  std::vector<ScheduleSlot> slots;
  bool wake_up = false;
  bool sound = false;

  int size() const { return static_cast<int>(slots.size()); }
  // Slot [number] (from 1); null outside the table.
  ScheduleSlot* slot(int number);
  const ScheduleSlot* slot(int number) const;
  // Whether any slot waits for a window to appear.
  bool has_window_rules() const;
};

ScheduleTable load_schedule_table(SettingsFile& settings);

// Writes [rule] as slot [number]'s rule into the settings file (through
// its own save, which replaces the file whole). False when it could not.
bool save_slot_rule(SettingsFile& settings, int number, std::u16string_view rule);

// A rule as it is kept in the file and back.
std::u16string rule_to_file(std::u16string_view rule);
std::u16string rule_from_file(std::u16string_view stored);

}  // namespace vesk::schedule
