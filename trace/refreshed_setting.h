#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace torvadex {

// A setting that costs a round trip to read (a registry value: a call to the Wine server) and
// that support may change while the process runs. It is read again once kRefreshInterval has
// passed since the last read, so a change is seen within that time by every caller, and a call
// in between costs a clock reading. Safe to call from several threads.
class RefreshedSetting {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRefreshInterval = std::chrono::seconds(1);

  explicit RefreshedSetting(std::function<std::filesystem::path()> read,
                            std::function<Clock::time_point()> now = Clock::now)
      : read_(std::move(read)), now_(std::move(now)) {}

  std::filesystem::path Get();

 private:
  const std::function<std::filesystem::path()> read_;
  const std::function<Clock::time_point()> now_;
  std::mutex lock_;
  std::optional<Clock::time_point> readAt_;  // empty until the first read
  std::filesystem::path value_;
};

}  // namespace torvadex
