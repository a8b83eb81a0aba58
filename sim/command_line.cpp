/*
 * Turns the program's arguments into SimOptions and builds the help text. Two tables tie each
 * option that takes a value to the field it fills, and one loop reads the arguments as name and
 * value pairs against them. Rules that span several options (the default run time, the required
 * ones, the choice of scenario source) are applied after the loop, so they hold in whatever order
 * the options come. A wrong argument ends the parse with a UsageError.
 */
#include "sim/command_line.h"

#include <algorithm>
#include <optional>

#include "sim/device_models.h"
#include "sim/parse_number.h"
#include "sim/scenario_parser.h"

namespace torvadex::sim {

namespace {

constexpr std::string_view kHelp = "--help";

// Ties a name to the SimOptions string it fills through a pointer to member, so the parse loop
// needs no branch of its own for a new text option, only a row in kTextOptions.
struct TextOption {
  std::string_view name;
  std::string SimOptions::*field;
};

constexpr TextOption kTextOptions[] = {
    {"--link", &SimOptions::link},
    {"--scenario", &SimOptions::scenario},
    {"--scenario-file", &SimOptions::scenarioFile},
    {"--transcript", &SimOptions::transcript},
    {"--decoded-transcript", &SimOptions::decodedTranscript},
    {"--ready", &SimOptions::ready},
};

// As TextOption, for whole numbers; min and max are both allowed values.
struct NumberOption {
  std::string_view name;
  int SimOptions::*field;
  int min;
  int max;
};

constexpr NumberOption kNumberOptions[] = {
    {"--linger", &SimOptions::lingerMs, 0, kMaxLingerMs},
    {"--max-seconds", &SimOptions::maxSeconds, 1, kMaxRunSeconds},
};

[[noreturn]] void Refuse(const std::string& what) { throw UsageError(what); }

}  // namespace

SimOptions ParseCommandLine(std::span<const std::string_view> args) {
  SimOptions options;
  std::vector<std::string_view> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    // Returns at once, so the required options may be missing. A wrong argument before it is still
    // refused, and right after an option that takes a value it is read as that value.
    if (name == kHelp) {
      options.help = true;
      return options;
    }
    // Names only are kept in seen, so a repeat is refused even with the same value.
    for (const std::string_view earlier : seen) {
      if (earlier == name) Refuse("option " + std::string(name) + " given twice");
    }
    const TextOption* text = nullptr;
    for (const TextOption& option : kTextOptions) {
      if (option.name == name) text = &option;
    }
    const NumberOption* number = nullptr;
    for (const NumberOption& option : kNumberOptions) {
      if (option.name == name) number = &option;
    }
    // No name is in both tables, so past this line exactly one of the two pointers is set.
    if (text == nullptr && number == nullptr) Refuse("unknown argument '" + std::string(name) + "'");
    if (i + 1 == args.size()) Refuse("option " + std::string(name) + " needs a value");
    // Steps over the value, whatever it looks like: in "--link --ready" the link path becomes
    // "--ready".
    const std::string_view value = args[++i];
    seen.push_back(name);
    if (text != nullptr) {
      // Keeps an empty field meaning "not given", which the checks after the loop rely on.
      if (value.empty()) Refuse("option " + std::string(name) + " needs a value");
      options.*(text->field) = std::string(value);
      continue;
    }
    // ParseNumber is handed the upper limit; the lower one is checked here, where 0 passes for
    // --linger but not for --max-seconds.
    const std::optional<int> parsed = ParseNumber(value, number->max);
    if (!parsed || *parsed < number->min) {
      Refuse("option " + std::string(name) + " takes a number from " + std::to_string(number->min) + " to " +
             std::to_string(number->max) + ", not '" + std::string(value) + "'");
    }
    options.*(number->field) = *parsed;
  }
  // Waits for the end of the loop because --max-seconds may come after --linger. With neither
  // given the run may last 3600 s, with "--linger 500" alone it keeps the default 120, and a given
  // --max-seconds is left as it is.
  if (options.lingerMs == kStayUntilStopped && std::ranges::find(seen, "--max-seconds") == seen.end()) {
    options.maxSeconds = kMaxRunSeconds;
  }
  if (options.link.empty()) Refuse("--link is required");
  if (options.transcript.empty()) Refuse("--transcript is required");
  // The two are equal when both are empty or both are filled, so this one test refuses none as
  // well as two.
  if (options.scenario.empty() == options.scenarioFile.empty()) {
    Refuse("give exactly one of --scenario and --scenario-file");
  }
  return options;
}

// The delay limit and the model list are filled in from the code. The other figures, such as 3600
// and 120 for --max-seconds, are plain text and must be changed along with kMaxRunSeconds and the
// default in SimOptions.
std::string HelpText() {
  std::string text =
      "Usage: torvadex-sim --link <path> (--scenario <text> | --scenario-file <file>)\n"
      "                    --transcript <file> [--decoded-transcript <file>] [--ready <file>]\n"
      "                    [--linger <ms>] [--max-seconds <s>]\n"
      "\n"
      "Simulates a serial device on a pseudo-terminal. The symlink <path> is pointed at the port\n"
      "side (an existing link is replaced), the ready file is written, and the scenario is played\n"
      "on the device side. The device stays until it is stopped (Ctrl-C, SIGTERM, or removing the\n"
      "ready file) or the run reaches --max-seconds (default 3600); with --linger it also ends once\n"
      "the steps are done and the line has been quiet that long (a device model first waits for its\n"
      "first byte), and --max-seconds defaults to 120. Then the transcript is written and the link\n"
      "removed. A run stopped once its steps are done counts as good unless an expectation failed.\n"
      "\n"
      "Scenario steps, one per line or separated by ';', '#' starts a comment:\n"
      "  expect <hex bytes>   the next bytes received must be exactly these (waits up to 30 s)\n"
      "  send <hex bytes>     send bytes, e.g. 'send 1B 25 41' or 'send 1b2541'\n"
      "  delay <ms>           pause, 0 to " +
      std::to_string(kMaxDelayMs) +
      " ms\n"
      "  hangup               drop the device side (last step)\n"
      "  model <name> [args]  hand the line to a device model for the rest of the run (last step)\n"
      "\n"
      "Device models:\n";
  // Each model brings its own usage text, so an entry added to DeviceModels() shows up here
  // without a change.
  for (const DeviceModelEntry& model : DeviceModels()) text += "  " + std::string(model.usage) + "\n";
  text +=
      "Every model also takes faults on its answers (an answer is one send: a command's reply, a\n"
      "read's tracks, one key of a plain entry, counted from 1 over the run):\n"
      "  answer<n>=silence|refuse|abort|hangup|garbage:<hex>   the n-th answer is not sent, is the\n"
      "                       pad's refusal (55) or abort byte (4F), a hang-up, or those bytes\n"
      "  baud=<rate>          every byte paced as on a line of that speed, 10 bits a byte\n"
      "\n"
      "Scenario files: the same steps, one a line. Every word after 'model <name>', on its line and\n"
      "the lines below, is an argument of the model, so a file lists them one a line with comments:\n"
      "  model cardreader        # a failed swipe, then the card 1.2 s after the next read\n"
      "    card=bad\n"
      "    card=[1200]good\n"
      "  model pinpad            # the first entry cancelled, the second good, keys paced by hand\n"
      "    entry=12O\n"
      "    entry=1[800]234[CR]\n"
      "    answer3=refuse        # the third answer is the pad's refusal\n"
      "Examples: sim/scenarios/ in the source tree.\n"
      "\n"
      "Transcript file: 'result ok' or 'result failed' with a 'reason' line, then 'received' and\n"
      "'sent' with every byte in hexadecimal, then each chunk as 'rx|tx <ms> <bytes>'.\n"
      "Decoded transcript file (written before the transcript): the same result lines, then what\n"
      "passed as '<ms> control|device <what>' in the words of the model's protocol (pinpad,\n"
      "cardreader; other runs by byte counts). Keys, PINs, PIN blocks, account numbers and track\n"
      "data show as their lengths only.\n"
      "\n"
      "Exit status: 0 every expectation held, 1 one failed or the run ended before its steps were\n"
      "done, 2 bad arguments or scenario, or the device could not be set up.\n";
  return text;
}

}  // namespace torvadex::sim
