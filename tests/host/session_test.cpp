#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "host/session.h"
#include "tests/support/serial_device_proxy.h"
#include "tests/host/host_test_support.h"
#include "tests/support/scripted_serial_device.h"

// One page's session, message by message: the origin check, puts, calls, and what reaches the
// device and what never does.
namespace torvadex::host {
namespace {

using nlohmann::json;
using namespace torvadex::host::testing;
using torvadex::testing::B;
using torvadex::testing::ProxyFactory;
using torvadex::testing::ScriptedSerialDevice;

class HostSession : public ::testing::Test {
 protected:
  // The count rises when the session asks for a device, not when it is opened, so a count of 0
  // proves that a refusal came before the device was even made.
  void Open(std::optional<Policy> policy = PolicyFor({kPage}), PortProbe heldElsewhere = NeverHeldElsewhere) {
    session_.emplace(std::move(policy), [this] {
      ++devicesMade_;
      return ProxyFactory(port_)();
    }, heldElsewhere);
  }
  // The session's answer, after running the call the message asked for.
  json Exchange(const json& message) {
    // The message passes through text because the session takes HostJson, not json. Its numbers
    // thus get their types from HostJson's own parser.
    const HostJson request = HostJson::parse(message.dump());
    auto accepted = session_->Accept(request);
    const HostJson answer = std::holds_alternative<HostJson>(accepted) ? std::get<HostJson>(accepted)
                                                                       : session_->Run(std::get<AcceptedCall>(accepted));
    return json::parse(answer.dump());
  }

  // Declared before session_ and so destroyed after it, since the session's factory refers to this
  // port.
  ScriptedSerialDevice port_;
  int devicesMade_ = 0;
  std::optional<Session> session_;
};

TEST_F(HostSession, AnAllowedPageDrivesTheObject) {
  Open();
  const json opened = Exchange({{"origin", kPage}});
  EXPECT_EQ(opened["opened"], true);
  EXPECT_EQ(opened["properties"].size(), 27u) << "the 26 and iReason";
  EXPECT_EQ(opened["properties"]["iReason"], 0);
  EXPECT_EQ(opened["properties"]["iBaudRate"], 9600);
  EXPECT_EQ(opened["properties"]["cPwdData"], "");

  const json put = Exchange({{"id", 1}, {"put", {{"iComPort", 3}, {"iBaudRate", 1200}}}});
  EXPECT_EQ(put["id"], 1);
  EXPECT_FALSE(put.contains("error"));
  EXPECT_EQ(put["properties"]["iComPort"], 3);

  // The reply must be scripted before the call, because Exchange returns only once the call has
  // run to its end.
  port_.AnswerWrite(0, {0xAA});
  const json called = Exchange({{"id", "two"}, {"call", "ResetPinPad"}});
  EXPECT_EQ(called["id"], "two");
  EXPECT_EQ(called["properties"]["iStatus"], 0);
  EXPECT_EQ(port_.OpenedName(), "COM3");
  EXPECT_EQ(port_.OpenedBaud(), 1200);
  EXPECT_EQ(port_.Sent(), B("\x1bR\r\n"));

  // A message with nothing but an id is a get. It returns the state the call left, without
  // touching the device again.
  const json get = Exchange({{"id", 3}});
  EXPECT_EQ(get["properties"], called["properties"]);
}

// A call's puts come first, consumed texts read empty in the answer, and the 8-bit texts are
// ISO 8859-1 on the line only: the object keeps what was put, so a character beyond U+00FF reads
// back as it was, as it does from the control.
TEST_F(HostSession, PutsOfACallComeFirstAndTextsAreLatin1OnTheLine) {
  Open();
  Exchange({{"origin", kPage}});
  // U+00E9 goes out as the single byte E9, while the euro sign has no ISO 8859-1 code and goes out
  // as "?". No reply is scripted, and the send still ends with iStatus 0.
  const json called = Exchange({{"id", 1}, {"put", {{"cComData", "h\u00e9llo\u20ac"}}}, {"call", "SendComData"}});
  EXPECT_EQ(port_.Sent(), B("h\xe9llo?"));
  EXPECT_EQ(called["properties"]["iStatus"], 0);
  EXPECT_EQ(called["properties"]["cComData"], "");
  EXPECT_EQ(Exchange({{"id", 2}, {"put", {{"cComPort", "caf\u00e9"}}}})["properties"]["cComPort"], "caf\u00e9");
  EXPECT_EQ(Exchange({{"id", 3}, {"put", {{"cComPort", "\u20ac"}}}})["properties"]["cComPort"], "\u20ac");
}

TEST_F(HostSession, WrongRequestsChangeNothing) {
  Open();
  Exchange({{"origin", kPage}});
  // Several rows pair a valid iComPort of 5 with one bad part. A session that applied puts one by
  // one before checking the rest would keep the 5, and the read after the loop, which expects 1,
  // would show it.
  const json wrong[] = {
      json::array({1, 2}),
      "ReadWebMsr",
      {{"id", 1}, {"call", "toString"}},
      {{"id", 1}, {"call", 16}},
      {{"id", 1}, {"put", {{"iComPort", 5}}}, {"eval", "x"}},
      {{"id", 1}, {"put", {{"iComPort", 5}, {"iBaudRate", 38400}}}, {"call", "ResetPinPad"}},
      {{"id", 1}, {"put", {{"iComPort", 5}, {"iBaudRate", -32769}}}},
      {{"id", 1}, {"put", {{"iComPort", 2.5}}}},
      {{"id", 1}, {"put", {{"iComPort", "5"}}}},
      {{"id", 1}, {"put", {{"iComPort", true}}}},
      {{"id", 1}, {"put", {{"cComData", 5}}}},
      {{"id", 1}, {"put", {{"iComPort", 5}, {"iNoSuch", 1}}}},
      {{"id", 1}, {"put", {{"ibaudrate", 1200}}}},
      {{"id", 1}, {"put", {{"iReason", 4}}}},  // read-only
      {{"id", 1}, {"put", json::array({"iComPort", 5})}},
      {{"id", 1}, {"origin", kPage}},
      // Integers past the 64-bit range, or at its top, are no short numbers, never wrapped to -1.
      {{"id", 1}, {"put", {{"iComPort", 18446744073709551615ULL}}}, {"call", "ResetPinPad"}},
      {{"id", 1}, {"put", {{"iComPort", 9223372036854775808ULL}}}, {"call", "ResetPinPad"}},
      {{"id", 1}, {"put", {{"iComPort", 18446744073709551616.0}}}, {"call", "ResetPinPad"}},
  };
  for (const json& message : wrong) EXPECT_EQ(Exchange(message)["error"], kMalformedMessage) << message.dump();
  // The text form too, as a page sends it: the parser's own reading of the digits.
  const HostJson huge = HostJson::parse(R"({"id": 1, "put": {"iComPort": 18446744073709551615}, "call": "ResetPinPad"})");
  // std::get throws if Accept handed back a call, so this line also proves that no call was
  // accepted.
  EXPECT_EQ(std::get<HostJson>(session_->Accept(huge))["error"], kMalformedMessage);
  const json last = Exchange({{"id", "last"}})["properties"];
  EXPECT_EQ(last["iComPort"], 1) << "no put of a refused message was applied";
  EXPECT_EQ(last["iBaudRate"], 9600);
  EXPECT_EQ(devicesMade_, 0);
  EXPECT_EQ(port_.OpenCount(), 0);
  // The lowest short is taken even as a baud rate: a put checks the type and the range of a short,
  // not whether the value makes sense for the property.
  EXPECT_EQ(Exchange({{"id", 1}, {"put", {{"iBaudRate", -32768}}}})["properties"]["iBaudRate"], -32768);
}

// A text the object would cut at a NUL character is refused whole: no put of the message is
// applied and no call made, and the answer says so with the values the object kept.
TEST_F(HostSession, ATextWithANulCharacterIsRefusedNeverCut) {
  using namespace std::string_literals;
  Open();
  Exchange({{"origin", kPage}});
  Exchange({{"id", 0}, {"put", {{"cComData", "before"}, {"cAccount", "before"}}}});
  for (const char* member : {"cComData", "cAccount", "cWorkKey", "cMkey", "cInput2Data", "cComPort"}) {
    for (const std::string& text : {"a\0b"s, "\0"s, "abc\0"s}) {
      const json answer =
          Exchange({{"id", 1}, {"put", {{"iComPort", 5}, {member, text}}}, {"call", "SendComData"}});
      EXPECT_EQ(answer["id"], 1) << member;
      EXPECT_EQ(answer["error"], kTextWithNul) << member;
      EXPECT_EQ(answer["properties"]["iComPort"], 1) << member << ": a put of the refused message was applied";
      EXPECT_EQ(answer["properties"]["cComData"], "before") << member;
      EXPECT_EQ(answer["properties"]["cAccount"], "before") << member;
    }
  }
  EXPECT_EQ(devicesMade_, 0);
  EXPECT_EQ(port_.OpenCount(), 0);
}

// An id is echoed only when it is a number or a string of at most 64 characters: anything else
// is refused with a null id, before a put is applied or a call made, whether the page was
// allowed or refused, and on the diagnostics page's connection too.
TEST_F(HostSession, OnlyNumbersAndShortStringsAreEchoedAsIds) {
  const auto repeated = [](const std::string& character, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += character;
    return text;
  };
  const json refusedIds[] = {json::array({1}), json{{"a", 1}}, true, nullptr, json::array({1, {{"a", {2}}}}),
                             std::string(65, 'x'), std::string(100, 'x'), repeated("\u00e9", 65)};
  const json echoedIds[] = {json(7), json(2.5), json(std::string(64, 'x')), json(repeated("\u00e9", 40)),
                            json(repeated("\u00e9", 64))};
  const struct {
    const char* what;
    json first;
    json request;  // what the session is asked with each id
  } sessions[] = {
      {"an allowed page", {{"origin", kPage}}, {{"put", {{"iComPort", 5}}}, {"call", "ResetPinPad"}}},
      {"a refused page", {{"origin", "http://127.0.0.1:9999"}}, {{"put", {{"iComPort", 5}}}, {"call", "ResetPinPad"}}},
      {"the diagnostics page", {{"diagnostics", true}}, {{"check", 2}}},
  };
  for (const auto& s : sessions) {
    Open();
    Exchange(s.first);
    for (const json& id : refusedIds) {
      json request = s.request;
      request["id"] = id;
      const json answer = Exchange(request);
      EXPECT_TRUE(answer["id"].is_null()) << s.what << " " << id.dump();
      EXPECT_TRUE(answer.contains("error")) << s.what << " " << id.dump();
    }
    for (const json& id : echoedIds) {
      EXPECT_EQ(Exchange({{"id", id}})["id"], id) << s.what << " " << id.dump();
    }
  }
  EXPECT_EQ(devicesMade_, 0);
}

TEST_F(HostSession, PagesOffTheListAreRefusedEverything) {
  const struct {
    const char* what;
    json first;
    std::optional<Policy> policy;
  } cases[] = {
      {"another port", {{"origin", "http://127.0.0.1:8766"}}, PolicyFor({kPage})},
      {"another host", {{"origin", "http://localhost:8765"}}, PolicyFor({kPage})},
      {"user information", {{"origin", "http://x@127.0.0.1:8765"}}, PolicyFor({kPage})},
      {"no policy", {{"origin", kPage}}, std::nullopt},
      {"an empty list", {{"origin", kPage}}, PolicyFor({})},
      {"no origin first", {{"id", 1}, {"put", {{"iComPort", 2}}}}, PolicyFor({kPage})},
      {"an origin that is no text", {{"origin", 1}}, PolicyFor({kPage})},
      {"an origin with more", {{"origin", kPage}, {"put", {{"iComPort", 2}}}}, PolicyFor({kPage})},
  };
  for (const auto& c : cases) {
    Open(c.policy);
    // The third message is a correct origin for most rows and still fails: a session refused at
    // its first message can't be opened by a later one. Answers carry no properties, so a refused
    // page learns nothing of the object's state.
    for (const json& message : {c.first, json{{"id", 1}, {"put", {{"cComData", "x"}}}, {"call", "SendComData"}},
                                json{{"origin", kPage}}, json{{"id", 2}}}) {
      const json answer = Exchange(message);
      EXPECT_EQ(answer["error"], kOriginNotAllowed) << c.what;
      EXPECT_FALSE(answer.contains("properties")) << c.what;
    }
  }
  EXPECT_EQ(devicesMade_, 0);
}

TEST_F(HostSession, PortsOffTheListAreRefusedPerCall) {
  Open(PolicyFor({kPage}, std::vector<int>{2}));
  Exchange({{"origin", kPage}});
  // Unlike a refused origin, a refused port costs only this call. The answer still carries the
  // properties, with iReason 1, and the same session succeeds on port 2 right after.
  const json refused = Exchange({{"id", 1}, {"put", {{"iComPort", 3}}}, {"call", "ResetPinPad"}});
  EXPECT_EQ(refused["error"], kPortNotAllowed);
  EXPECT_EQ(refused["properties"]["iStatus"], 22);
  EXPECT_EQ(refused["properties"]["iReason"], 1);
  EXPECT_EQ(devicesMade_, 0);
  port_.AnswerWrite(0, {0xAA});
  const json allowed = Exchange({{"id", 2}, {"put", {{"iComPort", 2}}}, {"call", "ResetPinPad"}});
  EXPECT_FALSE(allowed.contains("error"));
  EXPECT_EQ(allowed["properties"]["iStatus"], 0);
  EXPECT_EQ(allowed["properties"]["iReason"], 0);
  EXPECT_EQ(port_.OpenedName(), "COM2");
}

// The extension's diagnostics page: the policy as read, and the probe's checks on the ports it
// allows. A page's session can't ask for a check, nor a diagnostics session call a method.
TEST_F(HostSession, DiagnosticsShowThePolicyAndCheckAllowedPorts) {
  Open(PolicyFor({kPage}, std::vector<int>{2}));
  const json opened = Exchange({{"diagnostics", true}});
  EXPECT_EQ(opened["diagnostics"]["policy"], (json{{"AllowedSites", {kPage}}, {"AllowedComPorts", {2}}}));
  EXPECT_FALSE(opened["diagnostics"]["version"].get<std::string>().empty());
  EXPECT_EQ(Exchange({{"id", 1}, {"check", 3}})["error"], kPortNotAllowed);
  EXPECT_EQ(devicesMade_, 0);
  // The port must be a number, a check takes no other request key beside it, and a method call is
  // malformed in this kind of session even on an allowed port.
  for (const json& wrong : {json{{"id", 2}, {"check", "2"}}, json{{"id", 2}, {"check", 2}, {"put", {{"iComPort", 2}}}},
                            json{{"id", 2}, {"call", "ResetPinPad"}}}) {
    EXPECT_EQ(Exchange(wrong)["error"], kMalformedMessage) << wrong.dump();
  }
  port_.AnswerWrite(0, {0xAA});
  const json checked = Exchange({{"id", 3}, {"check", 2}});
  // Stops the test before the index below could reach into an answer that has no such entry.
  ASSERT_EQ(checked["check"].size(), 2u) << checked.dump();
  // rfind with position 0 matches only at the start, so this compares the prefix and leaves the
  // rest of the text free to change.
  EXPECT_EQ(checked["check"][0].get<std::string>().rfind("COM2: a PIN pad", 0), 0u) << checked.dump();
  EXPECT_EQ(port_.OpenedName(), "COM2");

  // Without a policy the diagnostics session still opens, so that it can report the policy as
  // null, but no port is allowed and the check is refused.
  Open(std::nullopt);
  EXPECT_TRUE(Exchange({{"diagnostics", true}})["diagnostics"]["policy"].is_null());
  EXPECT_EQ(Exchange({{"id", 1}, {"check", 2}})["error"], kPortNotAllowed);

  Open();
  Exchange({{"origin", kPage}});
  EXPECT_EQ(Exchange({{"id", 1}, {"check", 2}})["error"], kMalformedMessage);
  Open();
  // Only the value true opens diagnostics. The number 1 is treated like any other first message
  // without an origin.
  EXPECT_EQ(Exchange({{"diagnostics", 1}})["error"], kOriginNotAllowed);
}

// The extension's question: the machine's sites as the policy lists them, and nothing more on
// that connection. Only a first message of exactly that form asks it.
TEST_F(HostSession, TheSitesAreThePolicysList) {
  const std::vector<std::string> sites{kPage, "https://*.branch.example:8443", "not a site"};
  Open(PolicyFor(sites, std::vector<int>{2}));
  EXPECT_EQ(Exchange({{"sites", true}}), (json{{"sites", sites}}));
  EXPECT_EQ(Exchange({{"id", 1}, {"put", {{"iComPort", 2}}}, {"call", "ResetPinPad"}})["error"], kOriginNotAllowed);
  EXPECT_EQ(devicesMade_, 0);

  Open(PolicyFor({}));
  EXPECT_EQ(Exchange({{"sites", true}}), (json{{"sites", json::array()}}));
  Open(std::nullopt);
  EXPECT_EQ(Exchange({{"sites", true}}), (json{{"sites", nullptr}}));
  for (const json& wrong : {json{{"sites", 1}}, json{{"sites", true}, {"origin", kPage}}}) {
    Open();
    EXPECT_EQ(Exchange(wrong), (json{{"id", nullptr}, {"error", kOriginNotAllowed}})) << wrong.dump();
  }
}

TEST_F(HostSession, APortHeldElsewhereIsBusy) {
  Open(PolicyFor({kPage}), [](const char* portName) { return std::string(portName) == "COM4"; });
  Exchange({{"origin", kPage}});
  // Opening fails for both ports below, so the probe alone tells them apart: it claims COM4 as
  // held and not COM5. iStatus 22 and iReason 2 are the same in both answers, and only the error
  // field says that the port is busy.
  port_.RefuseOpen();
  const json busy = Exchange({{"id", 1}, {"put", {{"iComPort", 4}}}, {"call", "ReadWebMsr"}});
  EXPECT_EQ(busy["error"], kPortBusy);
  EXPECT_EQ(busy["properties"]["iStatus"], 22);
  EXPECT_EQ(busy["properties"]["iReason"], 2);
  const json missing = Exchange({{"id", 2}, {"put", {{"iComPort", 5}}}, {"call", "ReadWebMsr"}});
  EXPECT_FALSE(missing.contains("error")) << "a port that is not there is a plain failure";
  EXPECT_EQ(missing["properties"]["iStatus"], 22);
  EXPECT_EQ(missing["properties"]["iReason"], 2);
}

}  // namespace
}  // namespace torvadex::host
