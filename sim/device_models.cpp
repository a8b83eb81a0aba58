/*
 * Holds the table of simulated devices and makes a model from one of its entries. A scenario's
 * model name is looked up with FindDeviceModel, and the entry found goes to MakeDeviceModel with
 * the step's arguments.
 */
#include "sim/device_models.h"

#include <algorithm>

#include "sim/answer_faults.h"
#include "sim/babble_model.h"
#include "sim/card_reader_model.h"
#include "sim/echo_model.h"
#include "sim/held_line_model.h"
#include "sim/pin_pad_model.h"

namespace torvadex::sim {

namespace {

// One line per simulated device.
constexpr DeviceModelEntry kModels[] = {
    {"echo", "echo [delay-ms]   answers every byte with the same byte", MakeEchoModel},
    {"cardreader", "cardreader [track2=..] [track3=..] [swipe=ms] [card=[ms]good|bad|none|<t2>+<t3>]... [fault=silence|q] [pace=ms]   card reader/writer", MakeCardReaderModel},
    {"pinpad", "pinpad [pin=digits] [key=slot:hex] [silent=letters] [fault=abort] [typing=ms] [entry=keys]... [keygap=ms]   PIN pad", MakePinPadModel},
    {"held", "held   holds the line: takes no byte, so the port's writes back up and wait", MakeHeldLineModel},
    {"babble", "babble <hex bytes> [for=ms]   sends the bytes over and over from the first byte it hears, then hangs up", MakeBabbleModel},
};

}  // namespace

std::span<const DeviceModelEntry> DeviceModels() { return kModels; }

// Works on a copy because args is read-only. TakeAnswerFaults must see the copy first, since the
// factory is then given that same copy.
std::unique_ptr<DeviceModel> MakeDeviceModel(const DeviceModelEntry& entry, std::span<const std::string> args) {
  std::vector<std::string> own(args.begin(), args.end());
  AnswerFaults faults = TakeAnswerFaults(own);
  return WithAnswerFaults(entry.make(own), std::move(faults));
}

// The match is exact and case-sensitive. The pointer returned points into table, so the table's
// storage must outlive it.
const DeviceModelEntry* FindDeviceModel(std::string_view name, std::span<const DeviceModelEntry> table) {
  const auto found = std::ranges::find(table, name, &DeviceModelEntry::name);
  return found == table.end() ? nullptr : &*found;
}

}  // namespace torvadex::sim
