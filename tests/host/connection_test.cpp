#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "host/connection.h"
#include "host/session.h"
#include "tests/support/serial_device_proxy.h"
#include "tests/host/host_test_support.h"
#include "tests/support/held_serial_device.h"
#include "tests/support/scripted_serial_device.h"

// One browser connection: framed messages in, framed answers out; what a broken frame does, and
// what happens when the browser goes while a method waits.
namespace torvadex::host {
namespace {

using nlohmann::json;
using namespace torvadex::host::testing;
using torvadex::testing::HeldSerialDevice;
using torvadex::testing::ProxyFactory;
using torvadex::testing::ScriptedSerialDevice;

std::string Opened() { return Framed(json{{"origin", kPage}}); }

class HostConnection : public ::testing::Test {
 protected:
  // Runs one whole connection on this input and gives its answers.
  std::vector<json> Run(const std::string& input) {
    Session session(PolicyFor({kPage}), [this] {
      ++devicesMade_;
      return ProxyFactory(port_)();
    }, NeverHeldElsewhere);
    std::istringstream in(input);
    std::ostringstream out;
    {
      Connection connection(in, out, session);
      connection.Run();
    }
    return Answers(out.str());
  }

  ScriptedSerialDevice port_;
  int devicesMade_ = 0;
};

TEST_F(HostConnection, MalformedJsonIsAnsweredAndTheConnectionGoesOn) {
  const auto answers = Run(Opened() + Framed(std::string_view("{\"id\": 1, \"put\": ")) + Framed(std::string_view("")) +
                           Framed(std::string_view("{\"id\": 2, \"call\": \"ResetPinPad\"} trailing")) +
                           Framed(std::string_view("\xff\xfe")) + Framed(json{{"id", "after"}}));
  ASSERT_EQ(answers.size(), 6u);
  for (size_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(answers[i]["error"], kMalformedMessage) << i;
    EXPECT_TRUE(answers[i]["id"].is_null()) << i;
  }
  EXPECT_EQ(answers[5]["id"], "after");
  EXPECT_EQ(devicesMade_, 0);
}

// A body with a zero byte is malformed, whatever comes before it: an origin the policy allows,
// followed by a zero and more, opens no session.
TEST_F(HostConnection, AZeroByteInABodyIsMalformed) {
  const auto answers = Run(Framed(std::string_view(json{{"origin", kPage}}.dump() + '\0' + "junk")) +
                           Framed(json{{"id", 1}, {"put", {{"cComData", "x"}}}, {"call", "SendComData"}}));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["error"], kMalformedMessage);
  EXPECT_FALSE(answers[0].contains("opened"));
  EXPECT_EQ(answers[1]["error"], kOriginNotAllowed) << "the origin counted";
  EXPECT_EQ(devicesMade_, 0);

  const auto opened = Run(Opened() + Framed(std::string_view(json{{"id", 2}, {"call", "ResetPinPad"}}.dump() + '\0')));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1]["error"], kMalformedMessage);
  EXPECT_TRUE(opened[1]["id"].is_null());
  EXPECT_EQ(devicesMade_, 0);
}

// Nesting is refused before the value is parsed, copied or echoed: a page's id 16,000 levels
// deep would exhaust the stack of the recursive copy and dump.
TEST_F(HostConnection, DeepNestingIsRefusedUnparsed) {
  const auto nested = [](size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
  };
  const std::string deep = "{\"id\": " + nested(16000) + ", \"call\": \"ResetPinPad\"}";
  const std::string fourDeep = "{\"id\": 1, \"put\": {\"cComData\": " + nested(2) + "}}";
  const std::string inAString = "{\"id\": \"" + std::string(20, '[') + "\"}";
  const auto answers = Run(Opened() + Framed(std::string_view(deep)) + Framed(std::string_view(fourDeep)) +
                           Framed(std::string_view("{\"id\": 2, \"put\": {\"cComData\": [[[1]]]}}")) +
                           Framed(std::string_view(inAString)));
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[1]["error"], kMalformedMessage);
  EXPECT_TRUE(answers[1]["id"].is_null());
  EXPECT_EQ(answers[2]["id"], 1) << "four levels are parsed (and refused as a put of the wrong type)";
  EXPECT_EQ(answers[2]["error"], kMalformedMessage);
  EXPECT_TRUE(answers[3]["id"].is_null()) << "five levels are refused unparsed";
  EXPECT_EQ(answers[4]["id"], std::string(20, '[')) << "brackets in a string are no nesting";
  EXPECT_FALSE(answers[4].contains("error"));
  EXPECT_EQ(devicesMade_, 0);
}

// A refused page, and the extension's question about the sites, are answered once and the
// connection ends: no host waits for what follows.
TEST_F(HostConnection, ARefusedOriginOrTheSitesAnsweredEndTheConnection) {
  const json call{{"id", 1}, {"put", {{"cComData", "x"}}}, {"call", "SendComData"}};
  for (const auto& [first, key] : {std::pair{json{{"origin", "http://127.0.0.1:9999"}}, "error"},
                                   std::pair{json{{"sites", true}}, "sites"}}) {
    const auto answers = Run(Framed(first) + Framed(call));
    ASSERT_EQ(answers.size(), 1u) << first.dump();
    EXPECT_TRUE(answers[0].contains(key)) << answers[0].dump();
  }
  EXPECT_EQ(devicesMade_, 0);
}

TEST_F(HostConnection, OversizedAndTruncatedMessagesEndTheConnectionUnread) {
  const std::string call = Framed(json{{"id", 9}, {"call", "ResetPinPad"}});
  std::string oversized(sizeof(uint32_t), '\0');
  const uint32_t tooLarge = 64 * 1024 + 1;
  std::memcpy(oversized.data(), &tooLarge, sizeof(tooLarge));
  const struct {
    const char* what;
    std::string input;
    const char* error;
  } cases[] = {
      {"over the cap", Opened() + oversized + call, kMessageTooLarge},
      {"length cut short", Opened() + call.substr(0, 3), kTruncatedMessage},
      {"body cut short", Opened() + call.substr(0, call.size() - 1), kTruncatedMessage},
  };
  for (const auto& c : cases) {
    const auto answers = Run(c.input);
    ASSERT_EQ(answers.size(), 2u) << c.what;
    EXPECT_EQ(answers[1]["error"], c.error) << c.what;
  }
  EXPECT_EQ(devicesMade_, 0);
  EXPECT_EQ(port_.OpenCount(), 0);
  // The largest message allowed still counts as one.
  std::string body = R"({"id": 1, "put": {"iComPort": 2}})";
  body.insert(body.size() - 1, std::string(64 * 1024 - body.size(), ' '));
  const auto answers = Run(Opened() + Framed(std::string_view(body)));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1]["properties"]["iComPort"], 2);
}

// A page that calls again as soon as an answer arrives, against a call thread that is held up
// right after its answer left: the next call must find the port free, since an answer means the
// call is over. The input is a channel the test fills as answers come.
class Channel : public std::streambuf {
 public:
  void Push(const std::string& bytes) {
    {
      const std::lock_guard held(lock_);
      waiting_ += bytes;
    }
    arrived_.notify_one();
  }
  void Close() {
    {
      const std::lock_guard held(lock_);
      closed_ = true;
    }
    arrived_.notify_one();
  }

 protected:
  int_type underflow() override {
    std::unique_lock held(lock_);
    arrived_.wait(held, [this] { return !waiting_.empty() || closed_; });
    if (waiting_.empty()) return traits_type::eof();
    reading_.swap(waiting_);
    waiting_.clear();
    setg(reading_.data(), reading_.data(), reading_.data() + reading_.size());
    return traits_type::to_int_type(reading_[0]);
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::string waiting_;
  std::string reading_;
  bool closed_ = false;
};

// Takes the answers; each call's answer sends the next call, then holds the writer a while.
class CallingPage : public std::streambuf {
 public:
  CallingPage(Channel& toHost, int calls) : toHost_(toHost), calls_(calls) {}
  std::vector<json> Answers() const { return testing::Answers(written_); }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) written_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    written_.append(bytes, static_cast<size_t>(count));
    return count;
  }
  int sync() override {
    const std::vector<json> answers = Answers();
    if (answers.size() == seen_) return 0;
    seen_ = answers.size();
    const json& last = answers.back();
    if (!last.contains("id")) return 0;  // the open's answer
    if (last.contains("error") || called_ == calls_) {  // a refused call ends the page's run too
      toHost_.Close();
      return 0;
    }
    if (last["id"] != called_) return 0;
    toHost_.Push(Framed(json{{"id", ++called_}, {"call", "ResetPinPad"}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the writer is held up after its answer
    return 0;
  }

 private:
  Channel& toHost_;
  const int calls_;
  int called_ = 0;
  size_t seen_ = 0;
  std::string written_;
};

TEST(HostConnectionCalls, ACallSentAsTheAnswerArrivesFindsThePortFree) {
  constexpr int kCalls = 20;
  ScriptedSerialDevice port;
  Session session(PolicyFor({kPage}), ProxyFactory(port), NeverHeldElsewhere);
  Channel fromPage;
  CallingPage page(fromPage, kCalls);
  std::istream in(&fromPage);
  std::ostream out(&page);
  fromPage.Push(Opened() + Framed(json{{"id", 0}, {"put", {{"iComPort", 2}}}}));
  {
    Connection connection(in, out, session);
    connection.Run();
  }
  const auto answers = page.Answers();
  ASSERT_EQ(answers.size(), static_cast<size_t>(kCalls + 2));
  for (int id = 1; id <= kCalls; ++id) {
    const json& answer = answers[static_cast<size_t>(id + 1)];
    EXPECT_EQ(answer["id"], id);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
  }
}

// The browser closes the connection while a card read waits for its swipe: the connection ends
// at once and says so, which is when the host process ends and lets go of the port. A second
// call meanwhile is refused as busy, and puts and gets still answer.
TEST(HostConnectionInAMethod, EndsAtOnceAndRefusesASecondCall) {
  HeldSerialDevice device;
  Session session(PolicyFor({kPage}), ProxyFactory(device), NeverHeldElsewhere);
  std::istringstream in(Opened() + Framed(json{{"id", 1}, {"call", "ReadWebMsr"}}) +
                        Framed(json{{"id", 2}, {"put", {{"cComData", "x"}}}, {"call", "SendComData"}}) +
                        Framed(json{{"id", 3}, {"put", {{"iTimeOut", 9}}}}));
  std::ostringstream out;
  {
    Connection connection(in, out, session);
    EXPECT_EQ(connection.Run(), ConnectionEnd::kClosedInAMethod);
    device.Release();
  }
  const auto answers = Answers(out.str());
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[1]["id"], 2);
  EXPECT_EQ(answers[1]["error"], kPortBusy);
  EXPECT_FALSE(answers[1].contains("properties"));
  EXPECT_EQ(answers[2]["id"], 3);
  EXPECT_EQ(answers[2]["properties"]["iTimeOut"], 9);
  EXPECT_EQ(answers[2]["properties"]["cComData"], "") << "the busy call's puts were not applied";
  EXPECT_EQ(answers[3]["id"], 1);
  EXPECT_EQ(answers[3]["properties"]["iStatus"], 22);
  EXPECT_EQ(device.Opens(), 1);
}

TEST(HostConnectionInAMethod, EndsPlainlyWhenNothingRuns) {
  ScriptedSerialDevice port;
  Session session(PolicyFor({kPage}), ProxyFactory(port), NeverHeldElsewhere);
  std::istringstream in(Opened() + Framed(json{{"id", 1}}));
  std::ostringstream out;
  Connection connection(in, out, session);
  EXPECT_EQ(connection.Run(), ConnectionEnd::kClosed);
}

}  // namespace
}  // namespace torvadex::host
