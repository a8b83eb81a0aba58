#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "serial/serial_device.h"

namespace torvadex::testing {

// A device whose reads wait until the test lets them go or their stop is requested (30 s at
// most), for tests of what happens while a method waits on its device. It takes every write and
// delivers nothing.
class HeldSerialDevice : public SerialDevice {
 public:
  bool Open(const char*, int32_t) override {
    const std::lock_guard<std::mutex> held(mutex_);
    ++opens_;
    return true;
  }
  size_t Write(const uint8_t*, size_t length, uint32_t) override { return length; }
  size_t Read(uint8_t*, size_t, ReadTimeouts, const std::stop_token& stop) override {
    std::unique_lock<std::mutex> held(mutex_);
    reading_ = true;
    changed_.notify_all();
    changed_.wait_for(held, stop, std::chrono::seconds(30), [this] { return released_; });
    return 0;
  }
  void Close() override {}

  // True once a read waits (false when none came within 30 s).
  bool WaitUntilReading() {
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, std::chrono::seconds(30), [this] { return reading_; });
  }
  void Release() {
    const std::lock_guard<std::mutex> held(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int Opens() {
    const std::lock_guard<std::mutex> held(mutex_);
    return opens_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int opens_ = 0;
  bool reading_ = false;
  bool released_ = false;
};

}  // namespace torvadex::testing
