/*
 * Makes the model that holds the line, refusing a step that gives it arguments.
 */
#include "sim/held_line_model.h"

#include <stdexcept>

namespace torvadex::sim {

std::unique_ptr<DeviceModel> MakeHeldLineModel(std::span<const std::string> args) {
  if (!args.empty()) throw std::invalid_argument("held takes no arguments");
  return std::make_unique<HeldLineModel>();
}

}  // namespace torvadex::sim
