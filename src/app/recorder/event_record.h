// The event records that the recorder library queues: one line of
// comma-separated decimal fields per keyboard, mouse, menu-command or
// system-command event.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/recorder/recorder_world.h"

namespace vesk::recorder {

enum class EventKind { key, mouse, command, system_command };

// The mouse message numbers of the records. The non-client numbers
// (160 to 173) are read as their client equivalents.
constexpr int k_mouse_move = 512;
constexpr int k_left_down = 513;
constexpr int k_left_up = 514;
constexpr int k_left_double = 515;
constexpr int k_right_down = 516;
constexpr int k_right_up = 517;
constexpr int k_middle_down = 519;
constexpr int k_middle_up = 520;
constexpr int k_non_client_offset = 352;

// The system commands a "S" record carries.
constexpr std::uint32_t k_sc_minimize = 0xF020;
constexpr std::uint32_t k_sc_maximize = 0xF030;
constexpr std::uint32_t k_sc_close = 0xF060;
constexpr std::uint32_t k_sc_restore = 0xF120;

struct EventRecord {
  EventKind kind = EventKind::key;
  // key: the virtual-key code; mouse: the (client) message number;
  // command: the command identifier; system command: the command.
  std::int64_t code = 0;
  std::uint32_t key_flags = 0;  // key: the flags of a keyboard message's lParam
  Point point;                  // mouse: the screen position
  WindowHandle window = k_no_window;  // system command: its window
  std::int64_t time = 0;        // key, mouse: milliseconds since the previous event

  bool key_released() const { return (key_flags & 0x80000000u) != 0; }
  bool key_extended() const { return (key_flags & 0x01000000u) != 0; }
};

// Reads one record; nothing when a field is missing or is no number.
std::optional<EventRecord> parse_event_record(std::string_view text);

}  // namespace vesk::recorder
