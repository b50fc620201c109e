// The click-kind decision: what a click on a control or accessible object
// becomes as a CLKITEM line. The rules are a table (click_kinds.cpp) read
// top to bottom; docs/recorder.md shows the same table.
#pragma once

#include <optional>
#include <string>

#include "app/recorder/recorder_world.h"

namespace vesk::recorder {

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
