// The host's message handling on arbitrary messages from an allowed page: every message gets an
// answer that is a JSON object, whose id is null or one the host echoes (a number or a string of
// at most 64 characters), whatever the nesting, the integers, the ids or a zero byte; nothing
// crashes or recurses deep.
// Input: messages one to a line, after the extension's own first message.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_support.h"
#include "host/message_limits.h"
#include "host/session.h"
#include "tests/support/scripted_serial_device.h"
#include "tests/support/serial_device_proxy.h"

namespace {

using namespace torvadex::host;

constexpr char kPage[] = "https://counter.bank.example";
constexpr size_t kMostMessages = 16;  // each call waits on the silent port in virtual time

bool AcceptableAnswer(const HostJson& answer) {
  if (!answer.is_object()) return false;
  const auto id = answer.find("id");
  if (id == answer.end()) return answer.contains("opened");
  return id->is_null() || IsAcceptableId(*id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  torvadex::testing::ScriptedSerialDevice port;
  Session session(Policy{std::vector<std::string>{kPage}, std::vector<int>{1, 2}},
                  torvadex::testing::ProxyFactory(port), [](const char*) { return false; });
  HostJson first = HostJson::object();
  first["origin"] = kPage;
  torvadex::fuzzing::Require(AcceptableAnswer(std::get<HostJson>(session.Accept(first))));

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (size_t messages = 0; !rest.empty() && messages < kMostMessages; ++messages) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::optional<HostJson> message = ParseMessage(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!message) continue;  // answered "malformed message" by the connection
    auto accepted = session.Accept(*message);
    const HostJson answer = std::holds_alternative<HostJson>(accepted)
                                ? std::get<HostJson>(accepted)
                                : session.Run(std::get<AcceptedCall>(accepted));
    torvadex::fuzzing::Require(AcceptableAnswer(answer));
    const HostJson::string_t text = answer.dump();
    torvadex::fuzzing::Require(nlohmann::json::accept(text.begin(), text.end()));
  }
  return 0;
}
