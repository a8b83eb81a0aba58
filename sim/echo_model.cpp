/*
 * Sends each byte back as a separate send, due the model's fixed delay after it arrived.
 */
#include "sim/echo_model.h"

#include <stdexcept>

#include "sim/parse_number.h"

namespace torvadex::sim {

namespace {
constexpr int kMaxEchoDelayMs = 60'000;
}

void EchoModel::OnByte(uint8_t byte, Line& line) {
  const uint8_t echoed[] = {byte};
  line.SendAfter(delayMs_, echoed);
}

std::unique_ptr<DeviceModel> MakeEchoModel(std::span<const std::string> args) {
  if (args.empty()) return std::make_unique<EchoModel>(0);
  // Two or more arguments give nullopt just as a bad number does, so both end in the same message,
  // which repeats the value of kMaxEchoDelayMs.
  const auto delay = args.size() == 1 ? ParseNumber(args[0], kMaxEchoDelayMs) : std::nullopt;
  if (!delay) throw std::invalid_argument("echo takes one optional delay, 0 to 60000 ms");
  return std::make_unique<EchoModel>(*delay);
}

}  // namespace torvadex::sim
