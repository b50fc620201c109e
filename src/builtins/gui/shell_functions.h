// What the host reads of the program built-ins: POFF's request to start
// the script again once the run has ended.
#pragma once

#include <optional>

namespace vesk {
class Interpreter;
}

namespace vesk::gui {

// The restart that POFF(P_VESK_REEXEC, option) asked for during the last
// run, taken (so asked once): its option, true for a fresh process of the
// program, false for a new run in this one; nothing when none was asked.
std::optional<bool> take_restart_request(Interpreter& interpreter);

}  // namespace vesk::gui
