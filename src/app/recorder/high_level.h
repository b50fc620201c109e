// The high level: clicks, typing, system commands and menu commands become
// GETID, CLKITEM, SENDSTR, CTRLWIN and PostMessageA lines.
#pragma once

#include "app/recorder/event_record.h"
#include "app/recorder/recorder_state.h"
#include "app/recorder/recorder_world.h"

namespace vesk::recorder {

void convert_high_level(RecorderWorld& world, RecorderState& state, const EventRecord& record);

// Writes what was typed and not yet written, then cleans the lines up.
void finish_high_level(RecorderWorld& world, RecorderState& state);

// The clean-up of the high-level lines.
void clean_up_high_level(std::vector<std::u16string>& lines);

}  // namespace vesk::recorder
