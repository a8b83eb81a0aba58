#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host_json.h"

namespace torvadex::host {

// What the host takes of a page's message beyond valid JSON. A message is an object holding at
// most an object of puts, so anything nested deeper is refused before it is parsed: copying or
// writing out a deep value recurses once a level, and a page could nest it deep enough to
// exhaust the stack.
inline constexpr size_t kDeepestNesting = 4;
// An id is echoed in the answer: a number, or a string of at most this many characters (Unicode
// code points, whatever their length in UTF-8).
inline constexpr size_t kLongestId = 64;

// The message in the frame; nullopt when it is not JSON (a zero byte anywhere included) or nested
// deeper than kDeepestNesting.
std::optional<HostJson> ParseMessage(std::string_view body);

// Whether the host echoes this id.
bool IsAcceptableId(const HostJson& id);
// Whether the message's id, if it has one, is one the host echoes.
bool HasAcceptableId(const HostJson& message);
// The id to answer the message with: its own when acceptable, else null.
HostJson AnswerId(const HostJson& message);

// A JSON integer as a 16-bit number property takes it; nullopt for anything else, an unsigned
// integer beyond the signed range included (never wrapped).
std::optional<int16_t> ShortValue(const HostJson& value);
// A JSON integer within [lowest, highest]; nullopt for anything else.
std::optional<int64_t> IntegerWithin(const HostJson& value, int64_t lowest, int64_t highest);

}  // namespace torvadex::host
