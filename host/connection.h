#pragma once

#include <atomic>
#include <istream>
#include <mutex>
#include <ostream>
#include <thread>

#include "host/host_json.h"
#include "host/session.h"

namespace torvadex::host {

// How a connection ended.
enum class ConnectionEnd {
  kClosed,             // nothing is running: every port is closed
  kClosedInAMethod,    // the browser went while a method still waits on its device
};

// One connection of the browser to the host: messages in on one stream, answers out on the other.
// Puts and gets are answered as they come; a method call runs on a thread of its own, so the
// connection keeps reading and notices at once when the browser goes (the page was closed or
// reloaded). A second call while one runs is refused as "port busy" and reaches no device.
class Connection {
 public:
  Connection(std::istream& in, std::ostream& out, Session& session);
  ~Connection();  // waits for a method still running
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads and answers until the input ends, or is cut inside a message, or announces one above
  // the cap; the last two are answered with an error first, since the framing cannot be trusted
  // after them.
  ConnectionEnd Run();

 private:
  void Dispatch(std::string_view body);
  void StartCall(AcceptedCall call);
  void Send(const HostJson& answer);
  ConnectionEnd End();

  std::istream& in_;
  std::ostream& out_;
  Session& session_;
  std::mutex sending_;
  std::atomic<bool> calling_{false};
  std::thread call_;
};

}  // namespace torvadex::host
