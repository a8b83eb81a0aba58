#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace torvadex::sim::testing {

using Bytes = std::vector<uint8_t>;

// The port side of a simulated device, opened by path the way a client program would.
class PtyClient {
 public:
  explicit PtyClient(const std::string& path);
  bool IsOpen() const { return static_cast<bool>(fd_); }

  void Write(const Bytes& bytes);
  // Up to count bytes, waiting at most `within` for all of them; fewer when the time is up or
  // the line ends.
  Bytes Read(size_t count, std::chrono::milliseconds within);
  // True once the device side has gone (end of file or an error on read) within the time.
  bool SeesHangUp(std::chrono::milliseconds within);

 private:
  UniqueFd fd_;
};

}  // namespace torvadex::sim::testing
