/*
 * Turns the first byte heard into a timed flood: OnByte fixes the stop time and makes a wake due
 * at once, WakeAtMs reports the earlier of the next chunk and the stop, and OnWake sends a chunk
 * or ends the run of them.
 */
#include "sim/babble_model.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "sim/hex_bytes.h"
#include "sim/parse_number.h"

namespace torvadex::sim {
namespace {

constexpr int kLongestBabbleMs = 60'000;
constexpr std::string_view kForPrefix = "for=";

}  // namespace

// Appends whole copies, so a 3-byte pattern gives 66 bytes and no repeat is cut at a chunk's edge.
// The pattern must not be empty, or the loop would never end; MakeBabbleModel refuses that.
BabbleModel::BabbleModel(std::vector<uint8_t> pattern, int forMs) : forMs_(forMs) {
  while (chunk_.size() < kChunkBytes) chunk_.insert(chunk_.end(), pattern.begin(), pattern.end());
}

void BabbleModel::OnByte(uint8_t, Line& line) {
  if (stopAtMs_) return;
  stopAtMs_ = line.NowMs() + forMs_;
  nextMs_ = line.NowMs();
  line.MarkFault(kBabbleFault);
}

std::optional<int64_t> BabbleModel::WakeAtMs() const {
  if (!stopAtMs_ || done_) return std::nullopt;
  return std::min(nextMs_, *stopAtMs_);
}

void BabbleModel::OnWake(Line& line) {
  // Tested before sending, so for=0 cuts the line without a single chunk.
  if (line.NowMs() >= *stopAtMs_) {
    line.CutOff();
    done_ = true;
    return;
  }
  line.Send(chunk_);
  nextMs_ = line.NowMs() + kChunkEveryMs;
}

std::unique_ptr<DeviceModel> MakeBabbleModel(std::span<const std::string> args) {
  std::vector<uint8_t> pattern;
  int forMs = kLongestBabbleMs;
  for (const std::string& arg : args) {
    if (std::string_view(arg).starts_with(kForPrefix)) {
      const auto ms = ParseNumber(std::string_view(arg).substr(kForPrefix.size()), kLongestBabbleMs);
      if (!ms) throw std::invalid_argument("babble: for= takes 0 to 60000 ms");
      forMs = *ms;
    } else if (!AppendHexBytes(arg, pattern)) {
      throw std::invalid_argument("babble: '" + arg + "' is neither hexadecimal bytes nor for=<ms>");
    }
  }
  if (pattern.empty()) throw std::invalid_argument("babble needs the bytes to send, in hexadecimal");
  return std::make_unique<BabbleModel>(std::move(pattern), forMs);
}

}  // namespace torvadex::sim
