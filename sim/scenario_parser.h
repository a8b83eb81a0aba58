#pragma once

#include <span>
#include <string_view>

#include "sim/device_models.h"
#include "sim/scenario.h"

namespace torvadex::sim {

// The step language: one step per line or several separated by ';', '#' starts a comment that
// runs to the end of the line, blank steps are skipped.
//   expect <hex bytes>   the next bytes from the port side must be exactly these
//   send <hex bytes>     bytes to the port side
//   delay <ms>           a pause, 0 to kMaxDelayMs
//   hangup               drop the device side; must be the last step
//   model <name> [args]  a device model takes the line for the rest of the run; must be last,
//                        and every word after it, on its line and the lines below, is one of
//                        its arguments (so a file can give them one a line, with comments)
// Throws ScenarioError for anything else, a model the table does not know, or arguments its
// factory refuses.
Scenario ParseScenario(std::string_view text, std::span<const DeviceModelEntry> models = DeviceModels());

inline constexpr int kMaxDelayMs = 600'000;

}  // namespace torvadex::sim
