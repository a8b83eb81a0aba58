#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "core/pad_object.h"
#include "keys/public_test_keys.h"
#include "tests/core/method_rule_cases.h"
#include "tests/support/serial_device_proxy.h"

// The table of method rules against the portable object, with the scripted port behind it.
namespace torvadex::testing {
namespace {

using core::FindMethod;
using core::FindNumber;
using core::FindText;
using core::PadObject;

void PutProperty(PadObject& object, const Property& property) {
  if (const auto* number = std::get_if<int16_t>(&property.value)) {
    const auto member = FindNumber(property.name);
    ASSERT_TRUE(member) << property.name;
    object.Put(*member, *number);
  } else {
    const auto member = FindText(property.name);
    ASSERT_TRUE(member) << property.name;
    object.Put(*member, std::get<std::string>(property.value));
  }
}

PropertyValue ReadProperty(const PadObject& object, const std::string& name) {
  if (const auto number = FindNumber(name)) return object.Get(*number);
  const auto text = FindText(name);
  EXPECT_TRUE(text) << name;
  return text ? std::string(object.Get(*text).View()) : std::string();
}

class CoreMethodRules : public ::testing::TestWithParam<MethodRuleCase> {};

TEST_P(CoreMethodRules, Hold) {
  const MethodRuleCase& rule = GetParam();
  ScriptedSerialDevice port;
  if (rule.refuseOpen) port.RefuseOpen();
  for (const auto& [write, bytes] : rule.answers) port.AnswerWrite(write, bytes);
  PadObject object(ProxyFactory(port), PublicTestKeyStore());
  for (const Property& put : rule.puts) PutProperty(object, put);

  const auto method = FindMethod(rule.method);
  ASSERT_TRUE(method) << rule.method;
  EXPECT_EQ(object.Call(*method), core::MethodOutcome::kExchanged);

  ExpectPortSaw(port, rule);
  for (const Property& expected : rule.after) {
    EXPECT_EQ(ReadProperty(object, expected.name), expected.value) << expected.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CoreMethodRules, ::testing::ValuesIn(MethodRuleCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace torvadex::testing
