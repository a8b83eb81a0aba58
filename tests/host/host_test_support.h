/*
 * Builds and splits streams of length-prefixed JSON in memory, and supplies a ready policy and
 * port probe for sessions under test.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/policy.h"

// Messages of the host as the browser frames them, and the answers read back.
namespace torvadex::host::testing {

inline constexpr char kPage[] = "http://127.0.0.1:8765";

// The prefix is the body's byte count in the machine's own byte order: a two-byte body gives a
// frame of six bytes.
inline std::string Framed(std::string_view body) {
  const auto length = static_cast<uint32_t>(body.size());
  std::string frame(sizeof(length), '\0');
  std::memcpy(frame.data(), &length, sizeof(length));
  return frame + std::string(body);
}

inline std::string Framed(const nlohmann::json& message) { return Framed(std::string_view(message.dump())); }

// Fewer than four bytes left over end the loop unread. A body cut short is clamped by substr and
// parsed as it is, which throws on incomplete JSON.
inline std::vector<nlohmann::json> Answers(const std::string& out) {
  std::vector<nlohmann::json> answers;
  for (size_t at = 0; at + sizeof(uint32_t) <= out.size();) {
    uint32_t length = 0;
    std::memcpy(&length, out.data() + at, sizeof(length));
    answers.push_back(nlohmann::json::parse(out.substr(at + sizeof(length), length)));
    at += sizeof(length) + length;
  }
  return answers;
}

inline Policy PolicyFor(std::vector<std::string> sites, std::optional<std::vector<int>> ports = std::nullopt) {
  return Policy{std::move(sites), std::move(ports)};
}

inline bool NeverHeldElsewhere(const char*) { return false; }

}  // namespace torvadex::host::testing
