// The trace setting's refresh in virtual time: a change made while the process runs is seen by
// the first call a refresh interval after the last read, and calls in between read nothing.
#include "trace/refreshed_setting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace torvadex {
namespace {

using namespace std::chrono_literals;
using Clock = RefreshedSetting::Clock;

class RefreshedSettingTest : public ::testing::Test {
 protected:
  std::filesystem::path source_;  // what a read would find now
  Clock::time_point now_{};
  int reads_ = 0;
  RefreshedSetting setting_{[this] {
                              ++reads_;
                              return source_;
                            },
                            [this] { return now_; }};
};

TEST_F(RefreshedSettingTest, AChangeIsSeenOnceTheIntervalHasPassed) {
  EXPECT_EQ(setting_.Get(), "");
  EXPECT_EQ(reads_, 1) << "the first call reads";

  source_ = "C:\\trace.txt";  // switched on by support
  now_ += RefreshedSetting::kRefreshInterval - 1ms;
  EXPECT_EQ(setting_.Get(), "");
  EXPECT_EQ(reads_, 1) << "within the interval the value read is kept";

  now_ += 1ms;
  EXPECT_EQ(setting_.Get(), "C:\\trace.txt");
  EXPECT_EQ(reads_, 2);

  source_.clear();  // switched off again
  now_ += 10 * RefreshedSetting::kRefreshInterval;
  EXPECT_EQ(setting_.Get(), "");
  EXPECT_EQ(setting_.Get(), "");
  EXPECT_EQ(reads_, 3) << "a quiet spell is one read, not one per interval passed";
}

// The interval runs from the last read, not from the first: calls that keep coming still see
// each change within one interval.
TEST_F(RefreshedSettingTest, TheIntervalRunsFromTheLastRead) {
  for (int i = 0; i < 5; ++i) {
    setting_.Get();
    now_ += RefreshedSetting::kRefreshInterval / 2;
  }
  EXPECT_EQ(reads_, 3);  // at 0, 1 and 2 intervals
}

}  // namespace
}  // namespace torvadex
