// The mark that the program puts on every keyboard and mouse event it
// injects (the extra information of the event). The recorder library
// leaves events with this mark out, so that a script playing while a
// recording is made, or the program's own key taps, never end up in the
// recorded script.
#pragma once

#include <cstdint>

namespace vesk {

// "VSK" and a one: unlikely to be another program's extra information,
// and the same on 32- and 64-bit builds (it fits the 32-bit field).
inline constexpr uint32_t k_vesk_input_tag = 0x56534B01;

}  // namespace vesk
