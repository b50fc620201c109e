// The recorder's state and the choice of level.
#include "app/recorder/recorder.h"

#include "app/recorder/event_record.h"

namespace vesk::recorder {

struct Recorder::State {
  RecorderSettings settings;
  std::vector<std::u16string> lines;
  bool recording = false;
};

Recorder::Recorder(RecorderWorld& world) : m_world(world), m_state(std::make_unique<State>()) {}
Recorder::~Recorder() = default;

void Recorder::start(const RecorderSettings& settings) {
  *m_state = State{};
  m_state->settings = settings;
  m_state->recording = true;
}

void Recorder::add_record(std::string_view record) {
  if (!m_state->recording) return;
  (void)parse_event_record(record);
}

void Recorder::stop() { m_state->recording = false; }

const std::vector<std::u16string>& Recorder::lines() const { return m_state->lines; }
bool Recorder::recording() const { return m_state->recording; }

}  // namespace vesk::recorder
