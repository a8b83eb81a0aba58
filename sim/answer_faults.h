#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"

namespace torvadex::sim {

// Faults a scenario lays on a device model's answers, whatever the model. An answer is one send
// of the model, counted from 1 over the whole run: a command's reply, a read's tracks, one key
// of a plain entry.
struct AnswerFault {
  enum class Kind { kSilence, kRefuse, kAbort, kGarbage, kHangUp };
  Kind kind = Kind::kSilence;
  std::vector<uint8_t> garbage;  // kGarbage: sent in place of the answer
  bool operator==(const AnswerFault&) const = default;
};

struct AnswerFaults {
  std::map<int, AnswerFault> byAnswer;  // answer number -> what happens instead
  int baud = 0;                         // 0: bytes go out at once; else paced at 10 bits a byte
  bool None() const { return byAnswer.empty() && baud == 0; }
};

// Takes the fault arguments out of a model's arguments, leaving the model's own:
//   answer<n>=silence|refuse|abort|hangup|garbage:<hex bytes>
//                  the n-th answer is not sent, or is the pad's refusal (55) or abort byte (4F),
//                  a hang-up, or those bytes
//   baud=<rate>    every byte the model sends is paced as on a line of that speed (50 to 115200)
// Throws std::invalid_argument, saying what is wrong, for one that can't be read.
AnswerFaults TakeAnswerFaults(std::vector<std::string>& args);

// The model with the faults laid on its answers.
std::unique_ptr<DeviceModel> WithAnswerFaults(std::unique_ptr<DeviceModel> model, AnswerFaults faults);

}  // namespace torvadex::sim
