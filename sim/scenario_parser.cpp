/*
 * Turns scenario text into steps: ParseScenario cuts it into lines, drops comments, cuts at the
 * separators and hands each non-empty list of words to AddWords. That appends a step made by
 * ParseStep or, once the last step is a model, adds the words to that model's arguments. Since a
 * later line can still extend them, the arguments are checked only at the end, by building the
 * model once and discarding it.
 */
#include "sim/scenario_parser.h"

#include <array>
#include <span>
#include <stdexcept>

#include "sim/device_models.h"
#include "sim/hex_bytes.h"
#include "sim/parse_number.h"

namespace torvadex::sim {

namespace {

constexpr char kComment = '#';
constexpr char kStepSeparator = ';';
// The carriage return counts as a blank, so text with CR LF line ends parses the same.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::array kKinds = {StepKind::kExpect, StepKind::kSend, StepKind::kDelay,
                               StepKind::kHangUp, StepKind::kModel};

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t start = text.find_first_not_of(kBlanks);
  while (start != std::string_view::npos) {
    // For the last word end is npos: substr then stops at the end of the text, and the next search
    // finds nothing, which ends the loop.
    const size_t end = text.find_first_of(kBlanks, start);
    words.emplace_back(text.substr(start, end - start));
    start = text.find_first_not_of(kBlanks, end);
  }
  return words;
}

[[noreturn]] void Fail(int line, const std::string& what) {
  throw ScenarioError("line " + std::to_string(line) + ": " + what);
}

Step ParseStep(std::span<const std::string> words, int line, std::span<const DeviceModelEntry> models) {
  Step step;
  step.line = line;
  const std::string& keyword = words.front();
  const auto args = words.subspan(1);
  bool known = false;
  for (const StepKind kind : kKinds) {
    if (keyword == StepKeyword(kind)) {
      step.kind = kind;
      known = true;
    }
  }
  if (!known) Fail(line, "unknown step '" + keyword + "'");

  switch (step.kind) {
    case StepKind::kExpect:
    case StepKind::kSend:
      for (const std::string& word : args) {
        if (!AppendHexBytes(word, step.bytes)) Fail(line, "'" + word + "' is not hexadecimal bytes");
      }
      if (step.bytes.empty()) Fail(line, keyword + " needs at least one byte");
      break;
    case StepKind::kDelay: {
      // A wrong number of words and a number that is refused both end as nullopt, so they share
      // one message.
      const auto ms = args.size() == 1 ? ParseNumber(args[0], kMaxDelayMs) : std::nullopt;
      if (!ms) Fail(line, "delay takes one number of milliseconds, 0 to " + std::to_string(kMaxDelayMs));
      step.delayMs = *ms;
      break;
    }
    case StepKind::kHangUp:
      if (!args.empty()) Fail(line, "hangup takes no arguments");
      break;
    case StepKind::kModel: {
      if (args.empty()) Fail(line, "model needs a name");
      const DeviceModelEntry* entry = FindDeviceModel(args[0], models);
      if (entry == nullptr) Fail(line, "unknown model '" + args[0] + "'");
      step.model = args[0];
      step.args.assign(args.begin() + 1, args.end());
      break;
    }
  }
  return step;
}

// A step, or more arguments for the model that ends the scenario.
void AddWords(std::span<const std::string> words, int line, std::span<const DeviceModelEntry> models,
              Scenario& scenario) {
  Step* const last = scenario.steps.empty() ? nullptr : &scenario.steps.back();
  if (last != nullptr && last->kind == StepKind::kModel) {
    // Keywords mean nothing from here on: in "model x a; delay 5" the model's arguments are a,
    // delay and 5.
    last->args.insert(last->args.end(), words.begin(), words.end());
    return;
  }
  if (last != nullptr && last->kind == StepKind::kHangUp) Fail(line, "nothing may follow hangup");
  scenario.steps.push_back(ParseStep(words, line, models));
}

// The model's arguments are checked once the lines that continue them have been read.
void CheckModelArguments(const Step& step, std::span<const DeviceModelEntry> models) {
  try {
    // The lookup cannot give null here, because ParseStep found the same name in the same table.
    MakeDeviceModel(*FindDeviceModel(step.model, models), step.args);
  } catch (const std::invalid_argument& refused) {
    Fail(step.line, refused.what());
  }
}

}  // namespace

Scenario ParseScenario(std::string_view text, std::span<const DeviceModelEntry> models) {
  Scenario scenario;
  int line = 0;
  size_t lineStart = 0;
  // The last line leaves lineStart at size + 1, which ends the loop. "send 41" with a newline has
  // size 8, so a second, empty line starts at 8 and adds no step.
  while (lineStart <= text.size()) {
    ++line;
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view content = text.substr(lineStart, lineEnd - lineStart);
    // The comment goes before separators are looked for, so a ';' inside it starts no step.
    // Without a '#' find gives npos and the whole line stays.
    content = content.substr(0, content.find(kComment));
    size_t stepStart = 0;
    while (stepStart <= content.size()) {
      size_t stepEnd = content.find(kStepSeparator, stepStart);
      if (stepEnd == std::string_view::npos) stepEnd = content.size();
      const auto words = SplitWords(content.substr(stepStart, stepEnd - stepStart));
      if (!words.empty()) AddWords(words, line, models, scenario);
      stepStart = stepEnd + 1;
    }
    lineStart = lineEnd + 1;
  }
  if (scenario.steps.empty()) throw ScenarioError("the scenario has no steps");
  if (scenario.steps.back().kind == StepKind::kModel) CheckModelArguments(scenario.steps.back(), models);
  return scenario;
}

}  // namespace torvadex::sim
