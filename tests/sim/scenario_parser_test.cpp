/*
 * Checks how scenario text becomes a list of steps and which texts are refused. Small builders
 * make the expected steps, each with the number of the line it starts on, and the whole list is
 * compared with what the parser returns. A refused text must throw ScenarioError, and the test
 * looks for a telling part of its message.
 */
#include "sim/scenario_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvadex::sim {
namespace {

using ::testing::HasSubstr;

// Sets only kind and line. The other builders start from this and add what their own kind of step
// needs.
Step At(StepKind kind, int line) {
  Step step;
  step.kind = kind;
  step.line = line;
  return step;
}
Step WithBytes(StepKind kind, std::vector<uint8_t> bytes, int line) {
  Step step = At(kind, line);
  step.bytes = std::move(bytes);
  return step;
}
Step Expect(std::vector<uint8_t> bytes, int line) { return WithBytes(StepKind::kExpect, std::move(bytes), line); }
Step Send(std::vector<uint8_t> bytes, int line) { return WithBytes(StepKind::kSend, std::move(bytes), line); }
Step Delay(int ms, int line) {
  Step step = At(StepKind::kDelay, line);
  step.delayMs = ms;
  return step;
}
Step HangUp(int line) { return At(StepKind::kHangUp, line); }
// The arguments stay as text in the step, in the order written, whatever they mean to the model.
Step Model(std::string name, std::vector<std::string> args, int line) {
  Step step = At(StepKind::kModel, line);
  step.model = std::move(name);
  step.args = std::move(args);
  return step;
}

struct GoodCase {
  std::string text;
  std::vector<Step> steps;
};

TEST(ScenarioParserTest, ReadsEveryStepKind) {
  const GoodCase cases[] = {
      {"expect 1B 25 41", {Expect({0x1B, 0x25, 0x41}, 1)}},
      {"send 1b2541", {Send({0x1B, 0x25, 0x41}, 1)}},
      {"send 00 ff\tAa", {Send({0x00, 0xFF, 0xAA}, 1)}},
      {"delay 0", {Delay(0, 1)}},
      {"delay 600000", {Delay(600000, 1)}},
      {"hangup", {HangUp(1)}},
      {"model echo", {Model("echo", {}, 1)}},
      {"model echo 250", {Model("echo", {"250"}, 1)}},
      // Separators, blank steps, comments, CR line ends and line numbers.
      {"expect 41;send 42 ; ;delay 5", {Expect({0x41}, 1), Send({0x42}, 1), Delay(5, 1)}},
      {"\n# a comment; send 99\n  expect 41 # trailing; send 98\r\n\nsend 42\n",
       {Expect({0x41}, 3), Send({0x42}, 5)}},
      {"send 41\nhangup", {Send({0x41}, 1), HangUp(2)}},
      {"expect 41; model echo", {Expect({0x41}, 1), Model("echo", {}, 1)}},
      // A model's arguments run on over the lines below it, comments and blank lines between.
      {"send 41\nmodel pinpad pin=5678  # the PIN\n\n  entry=12O ; entry=34[CR]\n  answer2=refuse baud=1200\n",
       {Send({0x41}, 1), Model("pinpad", {"pin=5678", "entry=12O", "entry=34[CR]", "answer2=refuse", "baud=1200"}, 2)}},
      {"model cardreader\n card=bad\n card=[1200]good\n card=+123=45\n card=[0]none",
       {Model("cardreader", {"card=bad", "card=[1200]good", "card=+123=45", "card=[0]none"}, 1)}},
  };
  for (const GoodCase& c : cases) {
    EXPECT_EQ(ParseScenario(c.text).steps, c.steps) << c.text;
  }
}

struct BadCase {
  std::string text;
  // Only a part of the error text, so a case may leave out the line number.
  std::string message;
};

TEST(ScenarioParserTest, RefusesWhatCannotRunNamingTheLine) {
  const BadCase cases[] = {
      {"", "no steps"},
      {"  ; # only a comment\n", "no steps"},
      {"wait 10", "line 1: unknown step 'wait'"},
      {"send 41\nExpect 41", "line 2: unknown step 'Expect'"},
      {"expect", "line 1: expect needs at least one byte"},
      {"send ;", "line 1: send needs at least one byte"},
      {"send 4", "'4' is not hexadecimal"},
      {"send 414", "'414' is not hexadecimal"},
      {"expect 4G", "'4G' is not hexadecimal"},
      {"expect 0x41", "'0x41' is not hexadecimal"},
      {"delay", "delay takes one number"},
      {"delay -5", "delay takes one number"},
      {"delay 10ms", "delay takes one number"},
      {"delay 600001", "delay takes one number"},
      {"delay 99999999999999999999", "delay takes one number"},
      {"delay 1 2", "delay takes one number"},
      {"hangup now", "hangup takes no arguments"},
      {"model", "model needs a name"},
      {"model teapot", "unknown model 'teapot'"},
      {"model echo soon", "line 1: echo takes one optional delay"},
      {"hangup\nsend 41", "line 2: nothing may follow hangup"},
      {"model echo\n  # its arguments go on\n  delay 5", "line 1: echo takes one optional delay"},
      {"model pinpad answer0=refuse", "line 1: faults take answer<n>="},
      {"model pinpad answer2=garbage:4", "line 1: faults take answer<n>="},
      {"model pinpad baud=49", "line 1: faults take"},
      {"model cardreader card=[12good", "line 1: cardreader takes"},
      {"model cardreader card=12;34+", "line 1: cardreader takes"},
  };
  for (const BadCase& c : cases) {
    try {
      ParseScenario(c.text);
      // Reached only when parsing does not throw. It records the failure and lets the loop go on
      // to the other cases.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
    }
  }
}

}  // namespace
}  // namespace torvadex::sim
