#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "serial/serial_device.h"

namespace torvadex::probe {

enum class ProbedDevice { kPinPad, kCardReader };

struct CheckSettings {
  std::string portName;        // as the control forms it: "COM<n>"
  int32_t baudRate = 9600;     // the PIN pad's; the card reader always runs at 9600
  int timeoutSeconds = 2;      // the wait for the answer (the PIN pad's acknowledgement, or each
                               // byte of the reader's status reply)
};

struct CheckOutcome {
  enum class Verdict {
    kFound,        // the PIN pad acknowledged the reset, or the reader answered the status request
    kSilent,       // the port opened, and nothing came back
    kOtherAnswer,    // bytes came back, but not the answer looked for
    kNoSuchPort,     // the port can't be opened: there is none of that name, or it is no serial device
    kHeldElsewhere,  // the port can't be opened: another program holds it
  };
  Verdict verdict = Verdict::kSilent;
  size_t bytesReceived = 0;
  int64_t elapsedMs = 0;
  bool readerDone = false;  // a reader found: its status said its last operation succeeded ('p')
};

// Milliseconds on a monotonic clock.
using MsClock = std::function<int64_t()>;
// Whether a port whose open failed is held by another program (PortHeldElsewhere).
using HeldElsewhere = std::function<bool(const char* portName)>;

// The system's monotonic clock in milliseconds, the MsClock of the programs.
int64_t SteadyClockMs();

// One check through the device classes: a PIN pad is reset (PadReset's acknowledgement), a card
// reader asked for its status. The elapsed time runs from before the port is opened to after it
// is closed.
CheckOutcome CheckPort(SerialDevice& device, ProbedDevice kind, const CheckSettings& settings, const MsClock& nowMs,
                       const HeldElsewhere& heldElsewhere);

// One line for people: "COM2: a PIN pad: it acknowledged the reset in 3 ms (9600 baud)".
std::string DescribeOutcome(ProbedDevice kind, const CheckSettings& settings, const CheckOutcome& outcome);

}  // namespace torvadex::probe
