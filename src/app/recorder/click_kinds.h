// The click-kind decision: what a click on a control or accessible object
// becomes as a CLKITEM line. The rules are a table (click_kinds.cpp) read
// top to bottom; docs/recorder.md shows the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/recorder/recorder_world.h"

namespace vesk::recorder {

// The accessible roles and states the decision reads.
constexpr std::int32_t k_role_menu_item = 12;
constexpr std::int32_t k_role_list_item = 34;
constexpr std::int32_t k_role_outline_item = 36;
constexpr std::int32_t k_role_page_tab = 37;
constexpr std::int32_t k_role_push_button = 43;
constexpr std::int32_t k_role_check_button = 44;
constexpr std::int32_t k_role_radio_button = 45;
constexpr std::uint32_t k_state_checked = 0x10;
constexpr std::uint32_t k_state_mixed = 0x20;

enum class ClickButton { left, right, double_left };

// Everything the decision looks at for one click.
struct ClickTarget {
  AccessibleInfo accessible;
  ControlInfo control;
  std::u16string top_level_class;
  ClickButton button = ClickButton::left;
};

struct ClickLine {
  std::u16string text;   // the whole line, with a comment where it needs mending
  bool menu = false;     // a click on a menu item, which a menu command replaces
};

// The CLKITEM line for a click, or nothing when the click writes no line
// (a click into an edit or on a combo box's own field, or on nothing that
// has a name).
std::optional<ClickLine> click_line(const ClickTarget& target);

}  // namespace vesk::recorder
