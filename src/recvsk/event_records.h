// The text records that the recorder library queues for the host, one per
// event, as comma-separated decimal fields:
//   keyboard        "K,<virtual key>,<key flags>,<time>,<focus>"
//   mouse           "<message>,<x>,<y>,<time>"
//   menu command    "C,<command identifier>"
//   system command  "S,<system command>,<window handle>"
// Key flags are laid out as a keyboard message's lParam (repeat count 1,
// scan code in bits 16-23, bit 24 extended key, bit 29 ALT held, bits 30
// and 31 set on a release), written unsigned. Times are milliseconds since
// the previous event. The focus is the window that had the keyboard focus
// when the key was pressed (0 when none was known): the host converts a
// record later than it happened, when a fast typist may have moved the
// focus on already. Portable: the library and the tests share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/recorder/event_record.h"

namespace vesk::recvsk {

inline constexpr uint32_t k_flag_extended = 1u << 24;
inline constexpr uint32_t k_flag_alt = 1u << 29;
inline constexpr uint32_t k_flag_released = (1u << 30) | (1u << 31);

// The mouse message numbers are the reader's (app/recorder/event_record.h).
using recorder::k_left_double;
using recorder::k_left_down;
using recorder::k_left_up;
using recorder::k_middle_down;
using recorder::k_middle_up;
using recorder::k_mouse_move;
using recorder::k_right_down;
using recorder::k_right_up;

// The key flags of a key event.
inline uint32_t key_flags(uint32_t scan, bool extended, bool alt, bool released) {
  return 1u | ((scan & 0xFF) << 16) | (extended ? k_flag_extended : 0) | (alt ? k_flag_alt : 0) |
         (released ? k_flag_released : 0);
}

inline std::string key_record(uint32_t key, uint32_t flags, uint32_t time, uint64_t focus) {
  return "K," + std::to_string(key) + "," + std::to_string(flags) + "," + std::to_string(time) + "," +
         std::to_string(focus);
}

// The focus field of a keyboard record [record]; 0 for any other record.
inline uint64_t key_record_focus(std::string_view record) {
  if (record.substr(0, 2) != "K,") return 0;
  size_t comma = 0;
  for (int field = 0; field < 4; ++field) {
    comma = record.find(',', comma);
    if (comma == std::string_view::npos) return 0;
    ++comma;
  }
  uint64_t focus = 0;
  for (size_t i = comma; i < record.size() && record[i] >= '0' && record[i] <= '9'; ++i)
    focus = focus * 10 + static_cast<uint64_t>(record[i] - '0');
  return focus;
}

inline std::string mouse_record(uint32_t message, int32_t x, int32_t y, uint32_t time) {
  return std::to_string(message) + "," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(time);
}

inline std::string command_record(uint32_t command) { return "C," + std::to_string(command); }

inline std::string system_command_record(uint32_t command, uint64_t window) {
  return "S," + std::to_string(command) + "," + std::to_string(window);
}

// Milliseconds from [before] to [now] of the system's 32-bit tick count,
// across its wrap; a clock that went back gives 0.
inline uint32_t elapsed(uint32_t before, uint32_t now) {
  uint32_t d = now - before;
  return d > 0x7FFFFFFFu ? 0 : d;
}

// Whether a left press at [x], [y], [gap] ms after the previous one at
// [px], [py], completes a double click of the system's [limit] ms and
// [cx] by [cy] pixel box.
inline bool is_double_click(int32_t x, int32_t y, int32_t px, int32_t py, uint32_t gap, uint32_t limit, int32_t cx,
                            int32_t cy) {
  auto distance = [](int32_t a, int32_t b) { return a > b ? a - b : b - a; };
  return gap <= limit && distance(x, px) <= cx / 2 && distance(y, py) <= cy / 2;
}

}  // namespace vesk::recvsk
