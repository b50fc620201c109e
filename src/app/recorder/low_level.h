// The low level: each event record becomes KBD, MMV and BTN lines with the
// ACW lines that place the foreground window; the clean-up when recording
// stops turns presses and releases into clicks and drops the noise.
#pragma once

#include <vector>

#include "app/recorder/event_record.h"
#include "app/recorder/recorder_state.h"
#include "app/recorder/recorder_world.h"

namespace vesk::recorder {

void convert_low_level(RecorderWorld& world, RecorderState& state, const EventRecord& record);

// The end of a low-level recording: the last window where it settled, then
// the clean-up.
void finish_low_level(RecorderWorld& world, RecorderState& state);

// The clean-up of the low-level lines, [desktop] being the virtual desktop.
void clean_up_low_level(std::vector<std::u16string>& lines, const RecorderSettings& settings, const Rect& desktop);

}  // namespace vesk::recorder
