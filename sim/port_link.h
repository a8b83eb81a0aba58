#pragma once

#include <string>

namespace torvadex::sim {

// A symlink at a fixed path (a COM port of a Wine prefix, say) that points at the port side of
// this simulator's pty while the simulator lives. Pointing replaces any earlier link atomically,
// so a client never finds the path missing; on destruction the link is removed if it still
// points here, so a freed pty name that the system hands out again is never reached through it.
class PortLink {
 public:
  PortLink(std::string link, std::string target);  // throws std::system_error
  ~PortLink();
  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;

 private:
  std::string link_;
  std::string target_;
};

}  // namespace torvadex::sim
