#include "tests/core/method_rule_cases.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/device_answers.h"

namespace torvadex::testing {
namespace {

constexpr int16_t kOk = 0;
constexpr int16_t kFailed = 22;
// Results a failed method must leave as they were.
const std::vector<Property> kEarlierResults = {
    {"cPwdData", std::string("1234")},           {"iPwdDataLen", int16_t{4}},
    {"cTrack2Data", std::string("6222=2512")},   {"cTrack3Data", std::string("996222=00")},
    {"cEncryPtedPin", std::string("0123456789ABCDEF")},
};

// Each method with what it needs to succeed, the answers of the scripted port, and what it must
// send and deliver.
struct MethodWorld {
  std::string method;
  std::vector<Property> inputs;
  std::vector<std::pair<size_t, Bytes>> answers;
  bool atReaderRate;  // the card reader methods open at 9600 whatever iBaudRate says
  Bytes sent;
  std::vector<Property> delivered;
  std::vector<std::string> consumed;
};

const std::vector<MethodWorld>& Worlds() {
  static const std::vector<MethodWorld> worlds = {
      {"ReadwebPin",
       {},
       {{0, kPlainKeys}},
       false,
       B("\x82\x83"),  // plain entry, mode 0 in its default form
       {{"cPwdData", std::string("3456")}, {"iPwdDataLen", int16_t{4}}},
       {}},
      {"SelBpPort", {{"iBpPort", int16_t{3}}}, {}, true, B("\x1b%C"), {}, {}},
      {"SendComData", {{"cComData", std::string("AT+1\r")}}, {}, false, B("AT+1\r"), {}, {"cComData"}},
      {"ReadWebMsr",
       {},
       {{1, kCardAnswer}},
       true,
       B("\x1bM\x1b" "B]"),
       {{"cTrack2Data", std::string("1234")}, {"cTrack3Data", std::string("=59")}},
       {}},
      {"WriteWebMsr",
       {{"cInput2Data", std::string("6222=25")}, {"cInput3Data", std::string("99=01")}},
       {{5, kCardWritten}},
       true,
       B("\x1bM\x1bt6222=25A99=01\x1d\x1b\\\x1bj\x1b" "0"),
       {},
       {"cInput2Data", "cInput3Data"}},
      {"DownMKey",
       {{"iMkeyId", int16_t{1}}, {"cMkey", std::string("0123456789ABCDEF")}},
       {{0, kPadAck}, {1, kPadAck}, {2, kPadAck}},  // R, V2, M
       false,
       {},  // the master key frame names the deployer's key: not compared here
       {},
       {"cMkey"}},
      {"Ansi98webGetDesKey",
       {{"iDesPinLength", int16_t{4}}, {"cWorkKey", std::string("0123456789ABCDEF")},
        {"cAccount", std::string("43219876543210987")}},
       {{0, kPadAck}, {1, kPadAck}, {2, kPadAck}, {3, kPadAck}, {4, kPadPinBlock}},  // V2, S, A, N, I
       false,
       B("\x1bV2\r\n\x1bS0000" "0123456789:;<=>?\r\n\x1b" "A0000\r\n\x1bN04\r\n\x1bI03987654321098\r\n"),
       {{"cEncryPtedPin", std::string("0123456789ABCDEF")}},
       {"cWorkKey", "cAccount"}},
      {"ResetPinPad", {}, {{0, kPadAck}}, false, B("\x1bR\r\n"), {}, {}},
  };
  return worlds;
}

std::vector<Property> Joined(std::vector<Property> first, const std::vector<Property>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<Property> Emptied(const std::vector<std::string>& names) {
  std::vector<Property> empty;
  for (const std::string& name : names) empty.push_back({name, std::string()});
  return empty;
}

void AddCasesOfEachMethod(std::vector<MethodRuleCase>& cases) {
  for (const MethodWorld& world : Worlds()) {
    const std::vector<Property> baud = {{"iBaudRate", int16_t{1200}}};
    MethodRuleCase success{.name = world.method + "_succeeds",
                           .puts = Joined(Joined(baud, {{"iStatus", int16_t{99}}}), world.inputs),
                           .method = world.method,
                           .answers = world.answers,
                           .openedName = "COM1",
                           .openedBaud = world.atReaderRate ? 9600 : 1200,
                           .after = Joined(Joined({{"iStatus", kOk}}, world.delivered), Emptied(world.consumed))};
    if (!world.sent.empty()) success.sent = world.sent;
    cases.push_back(std::move(success));

    for (const int16_t comPort : {int16_t{12}, int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
      const std::string port = "COM" + std::to_string(comPort);
      cases.push_back({.name = world.method + "_opens_" + (comPort < 0 ? "COM_minus" + std::to_string(-comPort) : port),
                       .puts = Joined({{"iComPort", comPort}, {"cComPort", std::string("COM3")}}, world.inputs),
                       .method = world.method,
                       .answers = world.answers,
                       .openedName = port,
                       .after = {{"cComPort", std::string("COM3")}}});
    }

    cases.push_back({.name = world.method + "_fails_keeping_results_and_consuming_its_texts",
                     .puts = Joined(Joined(kEarlierResults, {{"iStatus", kOk}}), world.inputs),
                     .method = world.method,
                     .refuseOpen = true,
                     .openedName = "COM1",
                     .sent = Bytes{},
                     .after = Joined(Joined({{"iStatus", kFailed}}, kEarlierResults), Emptied(world.consumed))});
  }
}

}  // namespace

const std::vector<MethodRuleCase>& MethodRuleCases() {
  static const std::vector<MethodRuleCase> cases = [] {
    std::vector<MethodRuleCase> all;
    AddCasesOfEachMethod(all);
    all.push_back({.name = "ReadWebMsr_replaces_both_tracks_even_when_one_is_not_asked_for",
                   .puts = {{"cTrack3Data", std::string("old track 3")}, {"iTracknum", int16_t{2}},
                            {"iIbmCharacter", int16_t{1}}},
                   .method = "ReadWebMsr",
                   .answers = {{1, kCardAnswer}},
                   .openedName = "COM1",
                   .sent = B("\x1bO\x1b]"),
                   .after = {{"iStatus", kOk}, {"cTrack2Data", std::string("1234")}, {"cTrack3Data", std::string()}}});
    all.push_back({.name = "ReadWebMsr_silent_reader_fails_after_the_tries",
                   .puts = Joined({{"iTimeOut", int16_t{2}}}, kEarlierResults),
                   .method = "ReadWebMsr",
                   .openedName = "COM1",
                   .sent = B("\x1bM\x1b" "B]\x1b" "0"),  // the reader is reset after the failed read
                   .after = Joined({{"iStatus", kFailed}}, kEarlierResults)});
    all.push_back({.name = "WriteWebMsr_without_texts_leaves_the_port_alone",
                   .method = "WriteWebMsr",
                   .after = {{"iStatus", kFailed}}});
    all.push_back({.name = "SendComData_a_second_time_runs_with_the_emptied_text",
                   .method = "SendComData",
                   .openedName = "COM1",
                   .sent = Bytes{},
                   .after = {{"iStatus", kFailed}, {"cComData", std::string()}}});
    all.push_back({.name = "SendComData_cuts_a_text_at_its_zero_byte",
                   .puts = {{"cComData", std::string("AB\0CD", 5)}},
                   .method = "SendComData",
                   .openedName = "COM1",
                   .sent = B("AB"),
                   .after = {{"iStatus", kOk}}});
    all.push_back({.name = "ReadwebPin_under_a_session_key_sends_the_pin_length",
                   .puts = {{"iEncryptType", int16_t{1}}, {"iDesPinLength", int16_t{4}}, {"cPwdData", std::string("old")},
                            {"iPwdDataLen", int16_t{3}}},
                   .method = "ReadwebPin",
                   // R, S, A, N and F; the session key is random, so the bytes are not compared
                   .answers = {{0, kPadAck}, {1, kPadAck}, {2, kPadAck}, {3, kPadAck}, {4, kPadEmptyReply}},
                   .openedName = "COM1",
                   .after = {{"iStatus", kOk}, {"cPwdData", std::string()}, {"iPwdDataLen", int16_t{0}}}});
    all.push_back({.name = "ReadwebPin_aborted_entry_keeps_the_earlier_pin",
                   .puts = Joined({{"iStatus", kOk}}, kEarlierResults),
                   .method = "ReadwebPin",
                   .answers = {{0, B("12O")}},
                   .openedName = "COM1",
                   .after = Joined({{"iStatus", kFailed}}, kEarlierResults)});
    for (const int16_t mode : {int16_t{4}, int16_t{-1}, int16_t{32767}}) {
      all.push_back({.name = "ReadwebPin_mode_" + std::string(mode < 0 ? "minus1" : std::to_string(mode)) +
                             "_opens_nothing_and_delivers_an_empty_pin",
                     .puts = Joined({{"iEncryptType", mode}, {"iStatus", kFailed}}, kEarlierResults),
                     .method = "ReadwebPin",
                     .after = {{"iStatus", kOk}, {"cPwdData", std::string()}, {"iPwdDataLen", int16_t{0}}}});
    }
    return all;
  }();
  return cases;
}

void ExpectPortSaw(const ScriptedSerialDevice& port, const MethodRuleCase& rule) {
  EXPECT_FALSE(port.IsOpen()) << "the port is closed when the method returns";
  if (rule.openedName) {
    EXPECT_EQ(port.OpenCount(), 1);
    EXPECT_EQ(port.OpenedName(), *rule.openedName);
  } else {
    EXPECT_EQ(port.OpenCount(), 0) << "no port may be opened";
  }
  if (rule.openedBaud) {
    EXPECT_EQ(port.OpenedBaud(), *rule.openedBaud);
  }
  if (rule.sent) {
    EXPECT_EQ(port.Sent(), *rule.sent);
  }
}

}  // namespace torvadex::testing
