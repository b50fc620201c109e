// The recorder's state and the choice of level.
#include "app/recorder/recorder.h"

#include "app/recorder/event_record.h"
#include "app/recorder/high_level.h"
#include "app/recorder/low_level.h"
#include "app/recorder/recorder_state.h"

namespace vesk::recorder {

// Kept behind a pointer so the header need not include RecorderState. [active] gates every call
// that converts or finishes.
struct Recorder::State {
  RecorderState recording;
  bool active = false;
};

Recorder::Recorder(RecorderWorld& world) : m_world(world), m_state(std::make_unique<State>()) {}
Recorder::~Recorder() = default;

void Recorder::start(const RecorderSettings& settings) {
  // Assigning a fresh RecorderState clears the lines and every field left by an earlier recording,
  // before the settings are stored.
  m_state->recording = RecorderState{};
  m_state->recording.settings = settings;
  m_state->active = true;
}

void Recorder::add_record(std::string_view text) {
  if (!m_state->active) return;
  std::optional<EventRecord> record = parse_event_record(text);
  if (!record) return;
  // The level is fixed for each recording: a rec_level above 0 sends every record to the
  // high-level converter.
  if (m_state->recording.settings.high_level())
    convert_high_level(m_world, m_state->recording, *record);
  else
    convert_low_level(m_world, m_state->recording, *record);
}

void Recorder::stop() {
  // Because this returns when inactive, a second stop, or a stop without a start, runs no
  // finishing pass.
  if (!m_state->active) return;
  m_state->active = false;
  RecorderState& state = m_state->recording;
  if (state.settings.high_level())
    finish_high_level(m_world, state);
  else
    finish_low_level(m_world, state);
}

const std::vector<std::u16string>& Recorder::lines() const { return m_state->recording.lines; }
bool Recorder::recording() const { return m_state->active; }

}  // namespace vesk::recorder
