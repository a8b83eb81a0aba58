/*
 * Checks the table of device models and drives two of them, the echo and the babbler, without a
 * pty. Each model is built from argument strings and handed a line that records what it sends, so
 * the tests compare delays and bytes directly. The echo test uses the small recorder defined here,
 * while the babble tests use the shared one, whose clock a test can move by hand. Bad arguments
 * must come out as std::invalid_argument while the model is being made.
 */
#include "sim/device_models.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/babble_model.h"
#include "sim/echo_model.h"
#include "tests/support/recording_line.h"

namespace torvadex::sim {
namespace {

TEST(DeviceModelsTest, EveryModelIsFoundByItsOwnNameOnly) {
  std::set<std::string_view> names;
  for (const DeviceModelEntry& model : DeviceModels()) {
    EXPECT_TRUE(names.insert(model.name).second) << "listed twice: " << model.name;
    // Compares addresses, so the lookup has to return the table's own entry and not a copy.
    EXPECT_EQ(FindDeviceModel(model.name), &model);
    EXPECT_EQ(model.usage.substr(0, model.name.size()), model.name) << "help line must start with the name";
    ASSERT_NE(model.make, nullptr) << model.name;
  }
  EXPECT_EQ(FindDeviceModel("ECHO"), nullptr);
  EXPECT_EQ(FindDeviceModel(""), nullptr);
}

// A line that keeps what a model does with it, in place of a pty.
class RecordingLine : public Line {
 public:
  // An immediate send is kept as one with delay 0, so both kinds land in one list in call order.
  void Send(std::span<const uint8_t> bytes) override { SendAfter(0, bytes); }
  void SendAfter(int delayMs, std::span<const uint8_t> bytes) override {
    sends.push_back({delayMs, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  void CancelPending() override {}
  void HangUp() override {}
  // The clock stands still: what gets recorded is the delay asked for, not a due time.
  int64_t NowMs() const override { return 0; }

  // Holds copies of the bytes, since a span need not outlive the call that passed it.
  std::vector<std::pair<int, std::vector<uint8_t>>> sends;
};

struct EchoCase {
  std::vector<std::string> args;
  bool accepted;
  int delayMs;
};

TEST(EchoModelTest, AnswersEachByteAfterItsDelay) {
  // 60000 is taken and 60001 refused, which pins the upper limit. "1s" is refused because the
  // number must fill the whole argument.
  const EchoCase cases[] = {
      {{}, true, 0},          {{"0"}, true, 0},         {{"250"}, true, 250},    {{"60000"}, true, 60000},
      {{"60001"}, false, 0},  {{"-1"}, false, 0},       {{"1s"}, false, 0},      {{"1", "2"}, false, 0},
  };
  for (const EchoCase& c : cases) {
    const std::string label = c.args.empty() ? "(none)" : c.args.front();
    if (!c.accepted) {
      EXPECT_THROW(MakeEchoModel(c.args), std::invalid_argument) << label;
      continue;
    }
    const auto model = MakeEchoModel(c.args);
    RecordingLine line;
    model->OnByte(0x41, line);
    // A zero byte is data like any other, and the delays do not add up: with 250 both answers are
    // sent with delay 250.
    model->OnByte(0x00, line);
    const std::vector<std::pair<int, std::vector<uint8_t>>> expected = {{c.delayMs, {0x41}}, {c.delayMs, {0x00}}};
    EXPECT_EQ(line.sends, expected) << label;
  }
}

// The babbler is quiet until it hears a byte, then sends its pattern a chunk at a time, every
// few milliseconds, for its whole time and no longer; then it wants no more waking.
TEST(BabbleModelTest, SendsWithoutEndFromTheFirstByteForItsTime) {
  // 3B is ';'. The 100 ms count from the first byte, which comes at 40, so the end is at 140.
  const std::vector<std::string> args = {"3B", "for=100"};
  const auto model = MakeBabbleModel(args);
  torvadex::testing::RecordingLine line;
  line.AdvanceTo(40);
  EXPECT_EQ(model->WakeAtMs(), std::nullopt);
  model->OnByte(0x1B, line);
  ASSERT_EQ(model->WakeAtMs(), 40);
  int64_t lastWakeMs = 0;
  // Plays the runner's part: moves the clock to the due time, then wakes the model. The bound of
  // 140 stops the test if the model goes on past its time.
  while (const std::optional<int64_t> due = model->WakeAtMs()) {
    ASSERT_LE(*due, 140);
    lastWakeMs = *due;
    line.AdvanceTo(*due);
    model->OnWake(line);
    model->OnByte(0x1B, line);  // what the port side says changes nothing
  }
  EXPECT_EQ(lastWakeMs, 140) << "the hang-up is due when the time is up";
  EXPECT_EQ(line.Faults(), std::vector<std::string>{"babble"}) << "marked once, when it began";
  const auto& sent = line.SentSoFar();
  // The wake at 140 sends nothing, so the last chunk lies one interval before it. This count and
  // the last due time agree only while kChunkEveryMs divides 100.
  ASSERT_EQ(sent.size(), 100u / BabbleModel::kChunkEveryMs);
  EXPECT_EQ(sent.front().dueMs, 40);
  EXPECT_EQ(sent.back().dueMs, 40 + 100 - BabbleModel::kChunkEveryMs);
  for (const auto& chunk : sent) EXPECT_EQ(chunk.bytes, std::string(BabbleModel::kChunkBytes, ';'));
}

TEST(BabbleModelTest, RepeatsALongerPatternWholeAndRefusesBadArguments) {
  const std::vector<std::string> pattern = {"55", "AA01"};
  const auto model = MakeBabbleModel(pattern);
  torvadex::testing::RecordingLine line;
  model->OnByte(0x00, line);
  model->OnWake(line);
  ASSERT_EQ(line.SentSoFar().size(), 1u);
  const std::string& chunk = line.SentSoFar()[0].bytes;
  // 66 is 22 repetitions of the three pattern bytes. The last one is not cut, so the next chunk
  // can start at 55 again.
  EXPECT_EQ(chunk.size(), 66u);  // the first whole repetition past the chunk size
  for (size_t i = 0; i < chunk.size(); ++i) EXPECT_EQ(chunk[i], "\x55\xAA\x01"[i % 3]) << i;

  // Refused in turn: no argument, a time without a pattern, a time too long, a time that is no
  // number, a digit that is not hexadecimal, and a word that is neither bytes nor a time.
  const std::vector<std::vector<std::string>> refused = {{}, {"for=100"}, {"3B", "for=60001"}, {"3B", "for=x"},
                                                         {"3G"}, {"3B", "soon"}};
  for (const auto& args : refused) EXPECT_THROW(MakeBabbleModel(args), std::invalid_argument) << args.size();
}

}  // namespace
}  // namespace torvadex::sim
