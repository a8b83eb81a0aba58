/*
 * Turns the events of a finished run into lines of text for people. FormatDecodedTranscript walks
 * the events once, hands their bytes to the decoder chosen by MakeDecoder, and writes out the
 * items gathered so far each time the kind of event changes. Two pieces of state keep the output
 * in order: a count of the items already written, and the size and start time of babble not yet
 * written.
 */
#include "sim/decoded_transcript.h"

#include <memory>
#include <optional>
#include <string_view>

#include "decoders/card_reader_decoder.h"
#include "decoders/pin_pad_decoder.h"
#include "sim/babble_model.h"

namespace torvadex::sim {
namespace {

using decoders::CardReaderDecoder;
using decoders::LineDecoder;
using decoders::PinPadDecoder;

// Each chunk by its count.
class ByteCountDecoder : public LineDecoder {
 public:
  void OnControlByte(uint8_t, int64_t atMs) override { CountUnknown(false, atMs); }
  void OnDeviceByte(uint8_t, int64_t atMs) override { CountUnknown(true, atMs); }
  void Flush() override { FlushUnknown(); }
};

std::unique_ptr<LineDecoder> MakeDecoder(DecodedProtocol protocol) {
  switch (protocol) {
    case DecodedProtocol::kPinPad:
      return std::make_unique<PinPadDecoder>();
    case DecodedProtocol::kCardReader:
      return std::make_unique<CardReaderDecoder>();
    case DecodedProtocol::kBytes:
      break;
  }
  // kBytes leaves the switch and arrives here, so it gets a decoder too and the caller needs no
  // null test.
  return std::make_unique<ByteCountDecoder>();
}

std::string TextLine(int64_t atMs, std::string_view who, std::string_view what) {
  std::string line = std::to_string(atMs);
  line += ' ';
  line += who;
  if (!what.empty()) {
    line += ' ';
    line += what;
  }
  line += '\n';
  return line;
}

}  // namespace

// A model step with another name does not end the search, so the first step naming pinpad or
// cardreader decides.
DecodedProtocol ProtocolOf(const Scenario& scenario) {
  for (const Step& step : scenario.steps) {
    if (step.kind != StepKind::kModel) continue;
    if (step.model == "pinpad") return DecodedProtocol::kPinPad;
    if (step.model == "cardreader") return DecodedProtocol::kCardReader;
  }
  return DecodedProtocol::kBytes;
}

std::string FormatDecodedTranscript(const RunResult& result, DecodedProtocol protocol) {
  std::string text = result.succeeded ? "result ok\n" : "result failed\nreason " + result.reason + "\n";
  const std::unique_ptr<LineDecoder> decoder = MakeDecoder(protocol);
  std::optional<LineEventKind> lastKind;
  size_t shown = 0;
  // Items are written out as each exchange ends, so that a hang-up stands where it happened.
  const auto showItems = [&](bool last) {
    if (last) {
      decoder->End();
    } else {
      decoder->Flush();
    }
    const auto& items = decoder->Items();
    // shown lives outside the lambda because the decoder's list keeps its earlier items: with 3
    // written and 5 held, only the last 2 are added.
    for (; shown < items.size(); ++shown) {
      text += TextLine(items[shown].atMs, items[shown].fromDevice ? "device" : "control", items[shown].text);
    }
  };
  // A babbling device's bytes mean nothing: they are told by their count, from the mark on.
  bool babbling = false;
  std::optional<int64_t> babbleFromMs;
  size_t babbled = 0;
  const auto showBabble = [&] {
    // Two sends in a row, 100 bytes at 40 ms and 200 at 50 ms, become "40 device babble, 300
    // bytes".
    if (babbled > 0) text += TextLine(*babbleFromMs, "device", "babble, " + std::to_string(babbled) + " bytes");
    babbleFromMs.reset();
    babbled = 0;
  };
  for (const LineEvent& event : result.transcript.events) {
    // This comes before the event itself is handled; otherwise the items of the exchange just
    // ended would stand after it.
    if (lastKind && *lastKind != event.kind) showItems(false);
    lastKind = event.kind;
    if (babbling && event.kind == LineEventKind::kSent) {
      if (!babbleFromMs) babbleFromMs = event.atMs;
      babbled += event.bytes.size();
      continue;
    }
    showBabble();
    if (event.kind == LineEventKind::kFault) {
      text += TextLine(event.atMs, "fault", event.fault);
      // Once set, this stays set for the rest of the run.
      babbling = babbling || event.fault == BabbleModel::kBabbleFault;
      continue;
    }
    if (event.kind == LineEventKind::kHangUp) {
      text += TextLine(event.atMs, "hangup", "");
      continue;
    }
    for (const uint8_t byte : event.bytes) {
      if (event.kind == LineEventKind::kReceived) {
        decoder->OnControlByte(byte, event.atMs);
      } else {
        decoder->OnDeviceByte(byte, event.atMs);
      }
    }
  }
  showItems(true);
  showBabble();
  return text;
}

}  // namespace torvadex::sim
