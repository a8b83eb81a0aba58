// Faults laid on a model's answers, seen through the echo model on a hand-driven clock: each
// answer counted, replaced as written, and bytes paced at a line speed.
#include "sim/answer_faults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/device_models.h"
#include "tests/support/recording_line.h"

namespace torvadex::sim {
namespace {

using ::testing::HasSubstr;
using torvadex::testing::RecordingLine;
using Sent = RecordingLine::Sent;

std::unique_ptr<DeviceModel> Echo(std::vector<std::string> args) {
  return MakeDeviceModel(*FindDeviceModel("echo"), args);
}

void Feed(DeviceModel& model, const std::string& bytes, RecordingLine& line) {
  for (const char byte : bytes) model.OnByte(static_cast<uint8_t>(byte), line);
}

TEST(AnswerFaultsTest, EachNumberedAnswerIsReplacedAsWritten) {
  RecordingLine line;
  const auto model = Echo({"answer2=refuse", "answer3=silence", "answer4=garbage:FF00", "answer5=abort", "answer7=hangup"});
  Feed(*model, "ABCDEF", line);
  EXPECT_EQ(line.SentSoFar(), (std::vector<Sent>{{0, "A"}, {0, "\x55"}, {0, std::string("\xFF\x00", 2)}, {0, "O"}, {0, "F"}}));
  EXPECT_FALSE(line.HungUp());
  Feed(*model, "G", line);
  EXPECT_TRUE(line.HungUp());
  EXPECT_EQ(line.SentSoFar().size(), 5u);
  // Each one is marked for the transcript, so a staged fault reads as staged.
  EXPECT_EQ(line.Faults(), (std::vector<std::string>{"refusal as scripted", "silence as scripted", "garbage as scripted",
                                                     "abort as scripted", "hang-up as scripted"}));
}

TEST(AnswerFaultsTest, ModelArgumentsStayTheModels) {
  RecordingLine line;
  const auto model = Echo({"answer1=silence", "40"});  // echo's own delay
  Feed(*model, "AB", line);
  EXPECT_EQ(line.SentSoFar(), (std::vector<Sent>{{40, "B"}}));
}

// At 1000 baud a byte takes 10 ms; an answer waits for the bytes before it to be through.
TEST(AnswerFaultsTest, BaudPacesEveryByteOneAfterAnother) {
  RecordingLine line;
  const auto model = Echo({"baud=1000", "answer1=garbage:414243"});
  Feed(*model, "xD", line);
  EXPECT_EQ(line.SentSoFar(), (std::vector<Sent>{{10, "A"}, {20, "B"}, {30, "C"}, {40, "D"}}));
  line.AdvanceTo(100);
  line.Forget();
  Feed(*model, "E", line);
  EXPECT_EQ(line.SentSoFar(), (std::vector<Sent>{{110, "E"}}));
}

TEST(AnswerFaultsTest, RefusesWhatItCannotRead) {
  for (const char* arg : {"answer0=refuse", "answer=refuse", "answerx=abort", "answer2=loud", "answer2=garbage:",
                          "answer2=garbage:4", "baud=49", "baud=115201", "baud=fast"}) {
    try {
      Echo({arg});
      ADD_FAILURE() << "accepted: " << arg;
    } catch (const std::invalid_argument& refused) {
      EXPECT_THAT(refused.what(), HasSubstr("faults take answer<n>=")) << arg;
    }
  }
}

}  // namespace
}  // namespace torvadex::sim
