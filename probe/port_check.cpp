/*
 * Tries one device on one port, sorts the result into a verdict and words that verdict as a line
 * of text. The device class is given an ObservedSerialDevice in place of the real one, so its own
 * answer says whether the device was recognised, while the wrapper's open flag and byte count
 * explain a failure. CheckPort fills the CheckOutcome that DescribeOutcome reads.
 */
#include "probe/port_check.h"

#include <chrono>

#include "cardreader/card_reader_commands.h"
#include "cardreader/card_reader_port.h"
#include "pinpad/pin_pad_port.h"
#include "probe/observed_serial_device.h"

namespace torvadex::probe {
namespace {

constexpr int kPadAccepted = 1;

std::string Bytes(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

int64_t SteadyClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CheckOutcome CheckPort(SerialDevice& device, ProbedDevice kind, const CheckSettings& settings, const MsClock& nowMs,
                       const HeldElsewhere& heldElsewhere) {
  // Made anew for each call, so its flag and byte count start at false and zero. Close leaves both
  // as they are, so they can still be read once the port is shut.
  ObservedSerialDevice observed(device);
  const int64_t startMs = nowMs();
  bool found = false;
  bool readerDone = false;
  if (kind == ProbedDevice::kPinPad) {
    PinPadPort pad(observed);
    found = pad.ResetPinPad(settings.portName.c_str(), settings.baudRate, settings.timeoutSeconds) == kPadAccepted;
  } else {
    CardReaderPort reader(observed);
    const CardReaderPort::Status status = reader.QueryStatus(settings.portName.c_str(), settings.timeoutSeconds);
    // A reader whose last operation failed still counts as found, since it replied.
    found = status != CardReaderPort::Status::kNoReply;
    readerDone = status == CardReaderPort::Status::kDone;
  }
  CheckOutcome outcome;
  outcome.elapsedMs = nowMs() - startMs;
  outcome.bytesReceived = observed.Received();
  outcome.readerDone = readerDone;
  if (found) {
    outcome.verdict = CheckOutcome::Verdict::kFound;
  } else if (!observed.Opened()) {
    // Asked only after a failed open, so a port this check did open is not reported as held
    // elsewhere.
    outcome.verdict = heldElsewhere(settings.portName.c_str()) ? CheckOutcome::Verdict::kHeldElsewhere
                                                               : CheckOutcome::Verdict::kNoSuchPort;
  } else if (observed.Received() == 0) {
    outcome.verdict = CheckOutcome::Verdict::kSilent;
  } else {
    // With three stray bytes and no acknowledgement, found is false, Opened is true and Received
    // is 3, which leads here.
    outcome.verdict = CheckOutcome::Verdict::kOtherAnswer;
  }
  return outcome;
}

std::string DescribeOutcome(ProbedDevice kind, const CheckSettings& settings, const CheckOutcome& outcome) {
  const bool pad = kind == ProbedDevice::kPinPad;
  const std::string port = settings.portName + ": ";
  const std::string elapsed = std::to_string(outcome.elapsedMs) + " ms";
  // A reader's line shows kReaderBaud, because QueryStatus is given no rate and settings.baudRate
  // plays no part in its check.
  const std::string rate = " (" + std::to_string(pad ? settings.baudRate : kReaderBaud) + " baud)";
  switch (outcome.verdict) {
    case CheckOutcome::Verdict::kFound:
      if (pad) return port + "a PIN pad: it acknowledged the reset in " + elapsed + rate;
      return port + "a card reader: it answered the status request in " + elapsed +
             (outcome.readerDone ? " (its last operation succeeded, 'p')" : " (its last operation did not succeed)") +
             rate;
    case CheckOutcome::Verdict::kSilent:
      return port + "silent: no answer to the " + (pad ? "PIN pad reset" : "card reader status request") + " in " +
             elapsed + rate;
    case CheckOutcome::Verdict::kOtherAnswer:
      return port + "no " + (pad ? "PIN pad" : "card reader") + ": " + Bytes(outcome.bytesReceived) +
             " came back in " + elapsed + ", but not " + (pad ? "the reset's acknowledgement" : "a status reply") + rate;
    case CheckOutcome::Verdict::kNoSuchPort:
      return port + "no such port: it can't be opened (not there, or no serial device)";
    case CheckOutcome::Verdict::kHeldElsewhere:
      return port + "held by another program: it can't be opened while that program has it";
  }
  return port;
}

}  // namespace torvadex::probe
