#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/message_limits.h"

// What the host takes of a message beyond valid JSON: how deep it nests, which ids it echoes,
// which integers a number property takes.
namespace torvadex::host {
namespace {

std::string Nested(size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// The last row is valid JSON of depth 5, one outer bracket and four inner ones, so it holds only
// while kDeepestNesting is below 5. A counter that took its closing quote as escaped would stay in
// the string and miss the inner four.
TEST(MessageLimits, NestingIsCountedOutsideStringsOnly) {
  const struct {
    const char* what;
    std::string body;
    bool parsed;
  } cases[] = {
      {"as deep as allowed", Nested(kDeepestNesting), true},
      {"one level deeper", Nested(kDeepestNesting + 1), false},
      {"deep enough to exhaust a stack", Nested(16000), false},
      {"unclosed and deep", std::string(16000, '{'), false},
      {"brackets in a string", "{\"id\": \"" + std::string(60, '[') + "\"}", true},
      {"an escaped quote keeps the string open", "{\"id\": \"\\\"[[[[[[\"}", true},
      {"an escaped backslash closes it", "[\"\\\\\", [[[[1]]]]]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMessage(c.body).has_value(), c.parsed) << c.what;
}

// The parser would end the message at a zero byte and take what comes before it alone, while the
// nesting check counted what comes after it: no message holds one.
TEST(MessageLimits, AZeroByteAnywhereIsNoMessage) {
  using namespace std::string_literals;
  const std::string origin = R"({"origin":"https://counter.bank.example"})";
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"after the JSON", origin + '\0' + "junk"},
      {"at the end", origin + '\0'},
      {"before deep brackets", origin + '\0' + std::string(kDeepestNesting + 1, '[')},
      {"inside a string", R"({"id": "a)"s + '\0' + R"(b"})"},
      {"alone", "\0"s},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseMessage(c.body)) << c.what;
  EXPECT_TRUE(ParseMessage(R"({"id": "a\u0000b"})")) << "an escaped NUL is JSON; what may hold it is the session's business";
}

TEST(MessageLimits, OnlyShortIntegersAreNumberValues) {
  const struct {
    const char* text;
    std::optional<int16_t> value;
  } cases[] = {
      {"32767", 32767},
      {"-32768", -32768},
      {"0", 0},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"18446744073709551615", std::nullopt},   // would be -1 read as a signed 64-bit number
      {"18446744073709551616", std::nullopt},   // past 64 bits: the parser gives a float
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1.0", std::nullopt},
      {"\"1\"", std::nullopt},
  };
  // 1.0 fails by its type although its value is whole. 32768 is one past int16_t and would turn
  // into -32768 if it were narrowed before the range check.
  for (const auto& c : cases) EXPECT_EQ(ShortValue(HostJson::parse(c.text)), c.value) << c.text;
  EXPECT_EQ(IntegerWithin(HostJson::parse("18446744073709551615"), 1, 32767), std::nullopt);
  EXPECT_EQ(IntegerWithin(HostJson::parse("7"), 1, 32767), 7);
}

TEST(MessageLimits, IdsAreNumbersOrShortStrings) {
  const struct {
    const char* message;
    bool acceptable;
  } cases[] = {
      {R"({"id": 7})", true},
      {R"({"id": -2.5})", true},
      {R"({})", true},
      {R"({"id": "tab-7"})", true},
      {R"({"id": null})", false},
      {R"({"id": [1]})", false},
      {R"({"id": {"a": 1}})", false},
      {R"({"id": false})", false},
  };
  for (const auto& c : cases) {
    const HostJson message = HostJson::parse(c.message);
    EXPECT_EQ(HasAcceptableId(message), c.acceptable) << c.message;
    if (!c.acceptable) {
      EXPECT_TRUE(AnswerId(message).is_null()) << c.message;
    }
  }
  // The bound counts characters, whatever their length in UTF-8.
  const struct {
    const char* character;
    size_t count;
    bool acceptable;
  } lengths[] = {
      {"x", kLongestId, true},
      {"x", kLongestId + 1, false},
      {"\u00e9", 40, true},  // 80 bytes
      {"\u00e9", kLongestId, true},
      {"\u00e9", kLongestId + 1, false},
      {"\u20ac", kLongestId, true},  // 3 bytes each
      {"\U0001F600", kLongestId, true},  // 4 bytes each
      {"\U0001F600", kLongestId + 1, false},
  };
  for (const auto& l : lengths) {
    HostJson message = HostJson::object();
    HostJson::string_t id;
    for (size_t i = 0; i < l.count; ++i) id += l.character;
    message["id"] = id;
    EXPECT_EQ(HasAcceptableId(message), l.acceptable) << l.count << " of " << l.character;
    EXPECT_EQ(AnswerId(message).is_null(), !l.acceptable) << l.count << " of " << l.character;
  }
}

}  // namespace
}  // namespace torvadex::host
