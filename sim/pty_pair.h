#pragma once

#include <string>

#include "base/unique_fd.h"

namespace torvadex::sim {

// A raw pseudo-terminal pair: the device side (master) is held here, the port side (slave) is
// opened by the code under test by path. The slave is also held open here, so the pair survives
// the link's own opens and closes, and it is made raw at once: a fresh terminal would echo, turn
// CR into LF and swallow XON/XOFF bytes.
class PtyPair {
 public:
  PtyPair();  // throws std::system_error when no pseudo-terminal can be had

  int MasterFd() const { return master_.get(); }
  const std::string& SlavePath() const { return slavePath_; }

  // Drops the device side: the port side then sees a hang-up, and loses what it has not read.
  void HangUp();
  // Bytes sent by the device side that the port side has not read yet.
  size_t UnreadByPort() const;

 private:
  UniqueFd slave_;
  UniqueFd master_;  // closed first, as a hang-up is
  std::string slavePath_;
};

}  // namespace torvadex::sim
