#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/scripted_serial_device.h"

// The rules of the eight methods as data, in the members' own names, so that any front end of
// the object can run them: the portable core natively, the automation control through COM.
namespace torvadex::testing {

using PropertyValue = std::variant<int16_t, std::string>;

struct Property {
  std::string name;
  PropertyValue value;
};

struct MethodRuleCase {
  std::string name;
  std::vector<Property> puts = {};  // in order, before the call
  std::string method = {};
  // The scripted port: refuses to open, or answers the write with this index.
  bool refuseOpen = false;
  std::vector<std::pair<size_t, Bytes>> answers = {};
  // What the port saw: opened under this name at this rate (nullopt: never opened), these bytes.
  std::optional<std::string> openedName = std::nullopt;
  std::optional<int32_t> openedBaud = std::nullopt;
  std::optional<Bytes> sent = std::nullopt;
  // Properties read after the call, iStatus among them.
  std::vector<Property> after = {};
};

const std::vector<MethodRuleCase>& MethodRuleCases();

// Checks what the scripted port saw in the rule's call (a gtest failure for each difference).
void ExpectPortSaw(const ScriptedSerialDevice& port, const MethodRuleCase& rule);

inline void PrintTo(const MethodRuleCase& rule, std::ostream* out) { *out << rule.name; }

}  // namespace torvadex::testing
