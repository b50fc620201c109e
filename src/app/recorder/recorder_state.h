// What the recorder remembers between event records while recording; all
// of it is cleared when a recording starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/recorder/recorder_world.h"
#include "app/recorder/script_text.h"

namespace vesk::recorder {

constexpr Rect k_unknown_rect{k_no_coordinate, k_no_coordinate, k_no_coordinate, k_no_coordinate};

struct RecorderState {
  RecorderSettings settings;
  std::vector<std::u16string> lines;  // the recorded script

  // The low level.
  WindowHandle last_window = k_no_window;
  Rect last_rect = k_unknown_rect;
  WindowHandle relative_window = k_no_window;  // MouseOrg: the origin of mouse positions
  Rect relative_rect = k_unknown_rect;
  std::array<bool, 256> key_down{};
  std::array<bool, 10> button_down{};  // 0 left, 1 right, 2 middle
  // Presses inside the stop form: neither they nor their releases are lines.
  std::array<bool, 10> button_ignored{};
  bool started = false;
  bool action_since_placement = false;

  // The high level.
  std::vector<WindowHandle> seen_windows;
  WindowHandle target = k_no_window;        // the window the "id" of the lines is
  WindowHandle target_child = k_no_window;  // its MDI child, when the id names one
  FocusedEdit typed;                        // the edit typed into since the last line
  std::u16string typed_before;              // its text when the typing began
  // A key that writes into an edit (no modifier, navigation or Tab key) was
  // typed: the text is written even when it equals typed_before, which is
  // read when the key's record is converted, after the program may have
  // taken the key already.
  bool typed_writes = false;
  std::optional<std::int64_t> pending_command;
  // Where the lines of the menu being clicked through begin.
  std::optional<std::size_t> menu_lines_from;
  // A press on a title bar or border: the window and where it was.
  WindowHandle dragged = k_no_window;
  Rect dragged_from = k_unknown_rect;
};

}  // namespace vesk::recorder
