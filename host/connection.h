#pragma once

#include <atomic>
#include <condition_variable>
#include <istream>
#include <mutex>
#include <optional>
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
// Puts and gets are answered as they come; method calls run on the connection's one call thread,
// so the connection keeps reading and notices at once when the browser goes (the page was closed
// or reloaded). A second call while one runs is refused as "port busy" and reaches no device. A
// call is over before its answer is written: a page that sends its next call as soon as the
// answer arrives finds the connection free.
//
// Every answer goes out through Send, under one lock: the reading side never touches the answer
// stream (the constructor unties the input from it, as std::cin is tied to std::cout).
class Connection {
 public:
  Connection(std::istream& in, std::ostream& out, Session& session);
  ~Connection();  // waits for a method still running
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads and answers until the input ends, or is cut inside a message, or announces one above
  // the cap, or the page's origin was refused; the cut and the oversized message are answered
  // with an error first, since the framing cannot be trusted after them.
  ConnectionEnd Run();

 private:
  void Dispatch(std::string_view body);
  void StartCall(AcceptedCall call);
  void RunCalls();  // the call thread
  void Send(const HostJson& answer, bool endsCall = false);
  ConnectionEnd End();

  std::istream& in_;
  std::ostream& out_;
  Session& session_;
  std::mutex sending_;
  std::atomic<bool> calling_{false};  // set by the reader, cleared by the call thread as it answers

  std::mutex calls_;
  std::condition_variable callArrived_;
  std::optional<AcceptedCall> nextCall_;
  bool ending_ = false;
  std::thread callThread_;  // started at the first call
};

}  // namespace torvadex::host
