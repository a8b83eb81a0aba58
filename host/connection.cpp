/*
 * Moves framed JSON messages between two streams and a session, using two threads. The reading
 * thread parses each frame and passes it to the session, which returns either an answer to send at
 * once or a call to run. A call goes through a one-place slot to the call thread, which runs it
 * and sends the result. The slot needs no queue because calling_ keeps a second call out until the
 * first is done.
 */
#include "host/connection.h"

#include <utility>

#include "host/message_framing.h"
#include "host/message_limits.h"

namespace torvadex::host {
namespace {

constexpr char kCall[] = "call";

}  // namespace

Connection::Connection(std::istream& in, std::ostream& out, Session& session)
    : in_(in), out_(out), session_(session) {
  in_.tie(nullptr);
}

Connection::~Connection() {
  {
    // Set under the lock, so the call thread cannot miss it between testing its condition and
    // going to sleep.
    const std::lock_guard held(calls_);
    ending_ = true;
  }
  callArrived_.notify_one();
  if (callThread_.joinable()) callThread_.join();
}

ConnectionEnd Connection::Run() {
  for (;;) {
    Frame frame = ReadFrame(in_);
    switch (frame.status) {
      case FrameStatus::kMessage:
        Dispatch(frame.body);
        if (session_.Finished()) return End();  // a refused page gets no host that waits for it
        break;
      case FrameStatus::kEnd: return End();
      case FrameStatus::kTruncated: Send(Session::Error(HostJson(), kTruncatedMessage)); return End();
      case FrameStatus::kOversized: Send(Session::Error(HostJson(), kMessageTooLarge)); return End();
    }
  }
}

void Connection::Dispatch(std::string_view body) {
  const std::optional<HostJson> message = ParseMessage(body);
  if (!message) {
    Send(Session::Error(HostJson(), kMalformedMessage));
    return;
  }
  if (message->is_object() && message->contains(kCall) && calling_.load()) {
    Send(Session::Error(AnswerId(*message), kPortBusy));
    return;
  }
  auto accepted = session_.Accept(*message);
  if (auto* answer = std::get_if<HostJson>(&accepted)) {
    Send(*answer);
    return;
  }
  StartCall(std::get<AcceptedCall>(std::move(accepted)));
}

void Connection::StartCall(AcceptedCall call) {
  // Set before the hand-over: set later, it could overwrite the clearing by a call already
  // answered, and every later call would be refused as busy.
  calling_ = true;
  {
    const std::lock_guard held(calls_);
    nextCall_.emplace(std::move(call));
  }
  callArrived_.notify_one();
  if (!callThread_.joinable()) callThread_ = std::thread([this] { RunCalls(); });
}

void Connection::RunCalls() {
  for (;;) {
    std::optional<AcceptedCall> call;
    {
      std::unique_lock held(calls_);
      callArrived_.wait(held, [this] { return nextCall_.has_value() || ending_; });
      // Only an empty slot ends the thread, so a call handed over just before the end still runs.
      if (!nextCall_) return;
      call.swap(nextCall_);
    }
    Send(session_.Run(*call), /*endsCall=*/true);
  }
}

void Connection::Send(const HostJson& answer, bool endsCall) {
  const HostJson::string_t text = answer.dump();
  const std::lock_guard held(sending_);
  if (endsCall) calling_ = false;  // before the answer leaves: whoever reads it may call at once
  WriteFrame(out_, std::string_view(text.data(), text.size()));
}

ConnectionEnd Connection::End() { return calling_.load() ? ConnectionEnd::kClosedInAMethod : ConnectionEnd::kClosed; }

}  // namespace torvadex::host
