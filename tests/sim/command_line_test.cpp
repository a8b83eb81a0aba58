/*
 * Checks how the simulator's arguments become SimOptions, and which message a UsageError carries
 * when they can't. Accepted command lines are compared field by field, including the defaults for
 * options left out. Refused ones sit in a table with the part of the message that must appear. The
 * help text is checked against the options, the scenario steps and the list of device models.
 */
#include "sim/command_line.h"

#include "sim/device_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace torvadex::sim {
namespace {

using ::testing::HasSubstr;
using Args = std::vector<std::string_view>;

TEST(CommandLineTest, ReadsEveryOptionInAnyOrder) {
  const SimOptions options = ParseCommandLine(Args{"--transcript", "t.txt", "--max-seconds", "7", "--link", "/x/COM1",
                                                   "--ready", "r", "--scenario", "send 41", "--linger", "0",
                                                   "--decoded-transcript", "d.txt"});
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.link, "/x/COM1");
  EXPECT_EQ(options.scenario, "send 41");
  EXPECT_EQ(options.scenarioFile, "");
  EXPECT_EQ(options.transcript, "t.txt");
  EXPECT_EQ(options.ready, "r");
  EXPECT_EQ(options.decodedTranscript, "d.txt");
  // Zero is a linger time of its own, distinct from kStayUntilStopped, which stands for the option
  // being left out.
  EXPECT_EQ(options.lingerMs, 0);
  // The given 7 holds although a linger time is present too, which by itself would bring the
  // default down to 120.
  EXPECT_EQ(options.maxSeconds, 7);
}

TEST(CommandLineTest, DefaultsWhatIsLeftOut) {
  const SimOptions options = ParseCommandLine(Args{"--link", "l", "--scenario-file", "s", "--transcript", "t"});
  EXPECT_EQ(options.scenarioFile, "s");
  EXPECT_EQ(options.ready, "");
  EXPECT_EQ(options.decodedTranscript, "");
  EXPECT_EQ(options.lingerMs, kStayUntilStopped);
  EXPECT_EQ(options.maxSeconds, kMaxRunSeconds);
}

TEST(CommandLineTest, ALingerTimeShortensTheDefaultRunButNotAGivenOne) {
  // Without --linger the same command line would get kMaxRunSeconds, as the test above shows.
  EXPECT_EQ(ParseCommandLine(Args{"--link", "l", "--scenario", "s", "--transcript", "t", "--linger", "0"}).maxSeconds,
            120);
  EXPECT_EQ(ParseCommandLine(Args{"--link", "l", "--scenario", "s", "--transcript", "t", "--max-seconds", "9"}).maxSeconds,
            9);
}

TEST(CommandLineTest, HelpNeedsNothingElse) {
  EXPECT_TRUE(ParseCommandLine(Args{"--help"}).help);
  // Help wins over the missing options and over the unknown --bogus that follows it.
  EXPECT_TRUE(ParseCommandLine(Args{"--link", "l", "--help", "--bogus"}).help);
}

// Arguments to refuse, and a part of the message that has to be in the error.
struct BadCase {
  Args args;
  std::string message;
};

TEST(CommandLineTest, RefusesBadArgumentsSayingWhich) {
  // Faults in a single argument are reported before missing options: "--link l --link m" has no
  // transcript either, yet the message is about the repetition. The number rows sit just outside
  // the limits, such as 600001 for a highest value of 600000, and "5s" shows that trailing text is
  // not ignored.
  const BadCase cases[] = {
      {{}, "--link is required"},
      {{"--scenario", "send 41", "--transcript", "t"}, "--link is required"},
      {{"--link", "l", "--scenario", "send 41"}, "--transcript is required"},
      {{"--link", "l", "--transcript", "t"}, "exactly one of --scenario and --scenario-file"},
      {{"--link", "l", "--transcript", "t", "--scenario", "a", "--scenario-file", "f"}, "exactly one of"},
      {{"--link", "l", "--link", "m"}, "option --link given twice"},
      {{"--link"}, "option --link needs a value"},
      {{"--link", ""}, "option --link needs a value"},
      {{"-l", "x"}, "unknown argument '-l'"},
      {{"stray"}, "unknown argument 'stray'"},
      {{"--linger", "-1"}, "--linger takes a number from 0 to 600000, not '-1'"},
      {{"--linger", "600001"}, "--linger takes a number from 0 to 600000"},
      {{"--max-seconds", "0"}, "--max-seconds takes a number from 1 to 3600, not '0'"},
      {{"--max-seconds", "5s"}, "--max-seconds takes a number"},
  };
  for (const BadCase& c : cases) {
    try {
      ParseCommandLine(c.args);
      // Reached only if nothing was thrown. An exception of another type passes the handler below
      // and fails the test as well.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
}

TEST(CommandLineTest, HelpListsTheStepsAndEveryModel) {
  const std::string help = HelpText();
  for (const char* word : {"--link", "--scenario-file", "--max-seconds", "expect", "send", "delay", "hangup", "model",
                           "Exit status"}) {
    EXPECT_THAT(help, HasSubstr(word));
  }
  // Takes the usage texts from the model table itself, so a newly added model is covered without a
  // change here.
  for (const DeviceModelEntry& model : DeviceModels()) EXPECT_THAT(help, HasSubstr(std::string(model.usage)));
}

}  // namespace
}  // namespace torvadex::sim
