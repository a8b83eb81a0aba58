#pragma once

#include <string>

#include "sim/scenario.h"
#include "sim/scenario_runner.h"

namespace torvadex::sim {

// Whose protocol a run's bytes are decoded as.
enum class DecodedProtocol { kPinPad, kCardReader, kBytes };

// The protocol of the device model the scenario hands the line to; kBytes for a scenario of
// steps alone, or another model.
DecodedProtocol ProtocolOf(const Scenario& scenario);

// The transcript of a run for people, one item per line:
//   result ok|failed
//   reason <text>              only when failed
//   <ms> control|device <what passed>
//   <ms> hangup
//   <ms> fault <what>          a fault the scenario injected ("silence as scripted", "babble")
//   <ms> device babble, <n> bytes   what a babbling device sent after its mark, by its count
// Commands are named with their arguments ("load working key 3 under master 1 <16 key
// characters>"), answers by what they mean ("acknowledge", "reply frame <16 characters>").
// Key material, PINs, PIN blocks, account numbers and track data appear only as their lengths;
// kBytes shows each chunk by its count alone.
std::string FormatDecodedTranscript(const RunResult& result, DecodedProtocol protocol);

}  // namespace torvadex::sim
