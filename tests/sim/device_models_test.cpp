#include "sim/device_models.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/echo_model.h"

namespace torvadex::sim {
namespace {

TEST(DeviceModelsTest, EveryModelIsFoundByItsOwnNameOnly) {
  std::set<std::string_view> names;
  for (const DeviceModelEntry& model : DeviceModels()) {
    EXPECT_TRUE(names.insert(model.name).second) << "listed twice: " << model.name;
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
  void Send(std::span<const uint8_t> bytes) override { SendAfter(0, bytes); }
  void SendAfter(int delayMs, std::span<const uint8_t> bytes) override {
    sends.push_back({delayMs, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  void CancelPending() override {}
  void HangUp() override {}
  int64_t NowMs() const override { return 0; }

  std::vector<std::pair<int, std::vector<uint8_t>>> sends;
};

struct EchoCase {
  std::vector<std::string> args;
  bool accepted;
  int delayMs;
};

TEST(EchoModelTest, AnswersEachByteAfterItsDelay) {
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
    model->OnByte(0x00, line);
    const std::vector<std::pair<int, std::vector<uint8_t>>> expected = {{c.delayMs, {0x41}}, {c.delayMs, {0x00}}};
    EXPECT_EQ(line.sends, expected) << label;
  }
}

}  // namespace
}  // namespace torvadex::sim
