#pragma once

#include <atomic>
#include <optional>
#include <variant>

#include "core/pad_object.h"
#include "host/busy_watching_device.h"
#include "host/diagnostics.h"
#include "host/host_json.h"
#include "host/policy.h"
#include "keys/build_key_store.h"

namespace torvadex::host {

// The answers' error texts, which the page sees as the message of the rejected promise.
inline constexpr char kOriginNotAllowed[] = "origin not allowed";
inline constexpr char kPortNotAllowed[] = "port not allowed";
inline constexpr char kPortBusy[] = "port busy";
inline constexpr char kMalformedMessage[] = "malformed message";
inline constexpr char kTextWithNul[] = "text with a NUL character";  // a put the object can't hold
inline constexpr char kMessageTooLarge[] = "message too large";
inline constexpr char kTruncatedMessage[] = "truncated message";
inline constexpr char kOutOfMemory[] = "out of memory";

// A method call accepted by the session, its puts applied, waiting to run.
struct AcceptedCall {
  HostJson id;
  core::Method method;
};

// One page's object. The first message, which the extension writes itself, names the page's
// origin as the browser reported it:
//   {"origin": "https://counter.bank.example"}
//     -> {"opened": true, "properties": {...}}  or  {"error": "origin not allowed"}
// Every later message, from the page, may put properties and call one method, puts first:
//   {"id": 7, "put": {"iComPort": 2, "cAccount": "..."}, "call": "Ansi98webGetDesKey"}
//     -> {"id": 7, "properties": {...all 26 and iReason...}}  with "error": "..." when it was refused
// A message that is wrong in any part changes nothing; a text put holding a NUL character is
// refused with the properties as they stay, never cut at the NUL. A session whose origin was
// refused answers every later message with that refusal and never touches a device (the
// connection ends after the refusal). An id is echoed only when it is a number or a short
// string: a message with another id, the diagnostics page's included, is refused with a null one
// (see message_limits.h).
//
// The extension asks which origins the machine's policy allows, which it judges each open by
// before it starts a page's host, with {"sites": true} instead:
//     -> {"sites": ["https://counter.bank.example", ...]}  or  {"sites": null} without a policy
// and the connection ends.
//
// The extension's diagnostics page opens with {"diagnostics": true} instead (see diagnostics.h):
//     -> {"diagnostics": {"version": ..., "policy": ...}}
// and may then ask for the probe's checks on a port the policy allows, one at a time:
//   {"id": 1, "check": 2}  ->  {"id": 1, "check": ["COM2: ...", "COM2: ..."]}  or "error"
// A check runs while the message is accepted, bounded by its short waits.
//
// Thread-safe: a method call may run while another thread answers puts and gets.
class Session {
 public:
  // keys: where the methods find the pads' keys; it must outlive the session.
  Session(std::optional<Policy> policy, core::SerialDeviceFactory makeDevice, PortProbe heldElsewhere,
          const KeyStore& keys = BuildKeyStore());

  // The answer to the message, or the call it asks for, accepted and ready to Run.
  std::variant<HostJson, AcceptedCall> Accept(const HostJson& message);
  // Runs the method, which may wait on its device for long, and answers.
  HostJson Run(const AcceptedCall& call);

  // Whether the connection has nothing more to do: the origin was refused, or the extension's
  // question about the sites was answered.
  bool Finished() const { return state_.load() == State::kFinished; }

  static HostJson Error(const HostJson& id, const char* what);

 private:
  enum class State { kAwaitingOrigin, kOpen, kFinished, kDiagnostics };

  HostJson Open(const HostJson& message);
  HostJson Check(const HostJson& message);
  std::variant<HostJson, AcceptedCall> Request(const HostJson& message);
  HostJson Answer(const HostJson& id, const char* error = nullptr) const;
  HostJson Properties() const;

  const std::optional<Policy> policy_;
  const core::SerialDeviceFactory makeDevice_;
  std::atomic<State> state_{State::kAwaitingOrigin};
  std::atomic<bool> portBusy_{false};  // the running call's open failed on a port held elsewhere
  core::PadObject object_;
};

}  // namespace torvadex::host
