// The recorder: its state while recording and the turning of event records
// into script lines, at the low or the high level, and their clean-up when
// recording stops.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/recorder/recorder_world.h"

namespace vesk::recorder {

class Recorder {
 public:
  explicit Recorder(RecorderWorld& world);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Clears the state and the lines and takes the settings of this recording.
  void start(const RecorderSettings& settings);
  // Turns one record of the recorder library into lines; a record that
  // cannot be read adds nothing.
  void add_record(std::string_view record);
  // Cleans the lines up; after it lines() is the recorded script.
  void stop();

  const std::vector<std::u16string>& lines() const;
  bool recording() const;

 private:
  struct State;
  RecorderWorld& m_world;
  std::unique_ptr<State> m_state;
};

}  // namespace vesk::recorder
