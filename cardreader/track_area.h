#pragma once

#include <cstddef>
#include <span>

namespace torvadex {

// A track text area handed in by the caller: at most 149 characters and a terminating zero byte.
// A std::array<char, kTrackAreaSize> converts to it directly.
inline constexpr size_t kTrackAreaSize = 150;
using TrackArea = std::span<char, kTrackAreaSize>;

// Track selections (iTracknum) that read a single track; every other value reads both.
inline constexpr int kTrack2Only = 2;
inline constexpr int kTrack3Only = 3;

inline bool IsSingleTrack(int trackSelection) {
  return trackSelection == kTrack2Only || trackSelection == kTrack3Only;
}

}  // namespace torvadex
