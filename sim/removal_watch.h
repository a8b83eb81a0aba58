#pragma once

#include <string>

#include "base/unique_fd.h"

namespace torvadex::sim {

// A descriptor that becomes readable once the file at path is removed or renamed away. Whoever
// started the simulator ends its run early this way, without needing its process.
class RemovalWatch {
 public:
  explicit RemovalWatch(const std::string& path);  // throws std::system_error
  int Fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

}  // namespace torvadex::sim
