// Holding the stop key's records back until they prove to be no stop.
#include "app/host/stop_key_filter.h"

#include <algorithm>
#include <optional>

#include "app/recorder/event_record.h"

namespace vesk::host {
namespace {

// The registration's modifier flags and the key codes each stands for.
struct ModifierCodes {
  uint32_t flag;
  uint32_t codes[3];
};
constexpr ModifierCodes k_modifier_codes[] = {
    {1, {18, 164, 165}},  // ALT, left and right
    {2, {17, 162, 163}},  // CTRL
    {4, {16, 160, 161}},  // SHIFT
    {8, {91, 92, 91}},    // the Windows keys
};

}  // namespace

std::vector<uint32_t> hot_key_codes(const HotKey& key) {
  std::vector<uint32_t> codes{key.virtual_key};
  for (const ModifierCodes& m : k_modifier_codes)
    if (key.modifiers & m.flag) codes.insert(codes.end(), std::begin(m.codes), std::end(m.codes));
  return codes;
}

std::vector<std::string> StopKeyFilter::take(std::string record) {
  std::optional<recorder::EventRecord> read = recorder::parse_event_record(record);
  bool stop_key = read && read->kind == recorder::EventKind::key &&
                  std::find(m_codes.begin(), m_codes.end(), static_cast<uint32_t>(read->code)) != m_codes.end();
  if (stop_key) {
    m_held.push_back(std::move(record));
    return {};
  }
  std::vector<std::string> out = std::move(m_held);
  m_held.clear();
  out.push_back(std::move(record));
  return out;
}

}  // namespace vesk::host
