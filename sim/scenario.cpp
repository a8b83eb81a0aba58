/*
 * Gives the keyword of each step kind, used both to recognise steps when parsing and to name them
 * in messages.
 */
#include "sim/scenario.h"

namespace torvadex::sim {

std::string_view StepKeyword(StepKind kind) {
  switch (kind) {
    case StepKind::kExpect:
      return "expect";
    case StepKind::kSend:
      return "send";
    case StepKind::kDelay:
      return "delay";
    case StepKind::kHangUp:
      return "hangup";
    case StepKind::kModel:
      return "model";
  }
  return {};
}

}  // namespace torvadex::sim
