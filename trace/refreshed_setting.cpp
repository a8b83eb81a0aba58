/*
 * Serves a cached value and reads it anew under the lock once it has aged, so callers arriving
 * together share one read.
 */
#include "trace/refreshed_setting.h"

namespace torvadex {

std::filesystem::path RefreshedSetting::Get() {
  const std::lock_guard held(lock_);
  const Clock::time_point now = now_();
  if (!readAt_ || now - *readAt_ >= kRefreshInterval) {
    value_ = read_();
    // Set only after read_ returns: if it throws, the next call tries again.
    readAt_ = now;
  }
  return value_;
}

}  // namespace torvadex
