#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "tests/control/control_test_support.h"
#include "tests/core/method_rule_cases.h"

// The table of method rules that the portable core passes natively, run through the control's
// Ivadex table against the scripted port.
namespace torvadex::testing {
namespace {

const TextMember* FindTextMember(const std::string& name) {
  for (const TextMember& member : kTextMembers) {
    if (name == member.name) return &member;
  }
  return nullptr;
}
const NumberMember* FindNumberMember(const std::string& name) {
  for (const NumberMember& member : kNumberMembers) {
    if (name == member.name) return &member;
  }
  return nullptr;
}

class ControlMethodRules : public ScriptedControlTest, public ::testing::WithParamInterface<MethodRuleCase> {
 protected:
  void Put(const Property& property) {
    if (const auto* number = std::get_if<int16_t>(&property.value)) {
      const NumberMember* member = FindNumberMember(property.name);
      ASSERT_NE(member, nullptr) << property.name;
      ASSERT_EQ((control_.get()->*member->put)(*number), S_OK);
    } else {
      const TextMember* member = FindTextMember(property.name);
      ASSERT_NE(member, nullptr) << property.name;
      WriteText(control_.get(), member->put, Widen(std::get<std::string>(property.value)));
    }
  }
  void Check(const Property& expected) {
    if (const auto* number = std::get_if<int16_t>(&expected.value)) {
      const NumberMember* member = FindNumberMember(expected.name);
      ASSERT_NE(member, nullptr) << expected.name;
      EXPECT_EQ(ReadNumber(control_.get(), member->get), *number) << expected.name;
    } else {
      const TextMember* member = FindTextMember(expected.name);
      ASSERT_NE(member, nullptr) << expected.name;
      EXPECT_EQ(ReadText(control_.get(), member->get), Widen(std::get<std::string>(expected.value))) << expected.name;
    }
  }
};

// A text with a NUL in it can't be put through the control (PropertyStoreTest), so a rule that
// puts one never reaches its core from here.
bool PutsATextWithANul(const MethodRuleCase& rule) {
  return std::ranges::any_of(rule.puts, [](const Property& put) {
    const auto* text = std::get_if<std::string>(&put.value);
    return text != nullptr && text->find('\0') != std::string::npos;
  });
}

TEST_P(ControlMethodRules, Hold) {
  const MethodRuleCase& rule = GetParam();
  if (PutsATextWithANul(rule)) GTEST_SKIP() << "the control refuses the put of a text with a NUL";
  if (rule.refuseOpen) port_.RefuseOpen();
  for (const auto& [write, bytes] : rule.answers) port_.AnswerWrite(write, bytes);
  for (const Property& put : rule.puts) Put(put);

  MethodCall call = nullptr;
  for (const MethodMember& method : kMethodMembers) {
    if (rule.method == method.name) call = method.call;
  }
  ASSERT_NE(call, nullptr) << rule.method;
  EXPECT_EQ((control_.get()->*call)(), S_OK);

  ExpectPortSaw(port_, rule);
  for (const Property& expected : rule.after) Check(expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ControlMethodRules, ::testing::ValuesIn(MethodRuleCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace torvadex::testing
