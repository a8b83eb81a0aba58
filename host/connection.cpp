#include "host/connection.h"

#include <utility>

#include "host/message_framing.h"

namespace torvadex::host {
namespace {

constexpr char kCall[] = "call";
constexpr char kId[] = "id";

}  // namespace

Connection::Connection(std::istream& in, std::ostream& out, Session& session)
    : in_(in), out_(out), session_(session) {}

Connection::~Connection() {
  if (call_.joinable()) call_.join();
}

ConnectionEnd Connection::Run() {
  for (;;) {
    Frame frame = ReadFrame(in_);
    switch (frame.status) {
      case FrameStatus::kMessage: Dispatch(frame.body); break;
      case FrameStatus::kEnd: return End();
      case FrameStatus::kTruncated: Send(Session::Error(HostJson(), kTruncatedMessage)); return End();
      case FrameStatus::kOversized: Send(Session::Error(HostJson(), kMessageTooLarge)); return End();
    }
  }
}

void Connection::Dispatch(std::string_view body) {
  HostJson message = HostJson::parse(body.begin(), body.end(), nullptr, false);
  if (message.is_discarded()) {
    Send(Session::Error(HostJson(), kMalformedMessage));
    return;
  }
  if (message.is_object() && message.contains(kCall) && calling_.load()) {
    Send(Session::Error(message.value(kId, HostJson()), kPortBusy));
    return;
  }
  auto accepted = session_.Accept(message);
  if (auto* answer = std::get_if<HostJson>(&accepted)) {
    Send(*answer);
    return;
  }
  StartCall(std::get<AcceptedCall>(std::move(accepted)));
}

void Connection::StartCall(AcceptedCall call) {
  if (call_.joinable()) call_.join();  // the previous call has ended: calling_ said so
  calling_ = true;
  call_ = std::thread([this, call = std::move(call)] {
    Send(session_.Run(call));
    calling_ = false;
  });
}

void Connection::Send(const HostJson& answer) {
  const HostJson::string_t text = answer.dump();
  const std::lock_guard<std::mutex> held(sending_);
  WriteFrame(out_, std::string_view(text.data(), text.size()));
}

ConnectionEnd Connection::End() { return calling_.load() ? ConnectionEnd::kClosedInAMethod : ConnectionEnd::kClosed; }

}  // namespace torvadex::host
