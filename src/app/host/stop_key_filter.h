// Keeps the stop hot key out of a recording. The key that ends a recording
// reaches the recorder library before the launcher hears of it, and a
// quick press is released before the recording ends: its presses and
// releases would be the recording's last lines, and playing the recording
// would press the stop key and end its own run. So key records of the stop
// key and its modifiers are held back until another record shows that they
// were no stop; those still held when the recording ends are dropped.
// Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/host/hot_keys.h"

namespace vesk::host {

// The virtual-key codes a press of [key] involves: the key itself and each
// modifier in its plain and left- and right-hand codes.
std::vector<uint32_t> hot_key_codes(const HotKey& key);

class StopKeyFilter {
 public:
  explicit StopKeyFilter(std::vector<uint32_t> codes = {}) : m_codes(std::move(codes)) {}

  // Takes one record of the library; returns the records that go on to the
  // recorder now, in their order (those held back before it first).
  std::vector<std::string> take(std::string record);
  // The end of the recording: what is held back is dropped.
  void clear() { m_held.clear(); }

 private:
  std::vector<uint32_t> m_codes;
  std::vector<std::string> m_held;
};

}  // namespace vesk::host
