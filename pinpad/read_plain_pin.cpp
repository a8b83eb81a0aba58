#include <cstdint>

#include "pinpad/pin_pad_port.h"
#include "serial/reply_bound.h"

namespace torvadex {
namespace {

// The bare commands of plain entry: no frame, no CR LF, no acknowledgement.
constexpr char kEscOpenFirst[] = {pad_protocol::kEsc, 'I', '\0'};
constexpr char kEscOpenSecond[] = {pad_protocol::kEsc, 'E', '\0'};
constexpr char kEscClose[] = {pad_protocol::kEsc, 'R', '\0'};
constexpr char kMode0OpenFirst[] = "\x82";
constexpr char kMode0OpenSecond[] = "\x81";
constexpr char kMode0Close[] = "\x83";
constexpr char kMode2OpenFirst[] = "\x86";
constexpr char kMode2OpenSecond[] = "\x85";
constexpr char kMode2Close[] = "\x87";

constexpr int kEscCommandForm = 1;
constexpr int kSecondEntry = 2;

// Key bytes the pad sends during entry.
constexpr uint8_t kClearKey = ',';
constexpr uint8_t kEnterKey = 0x0D;  // CR; ETX ends the entry too

struct EntryCommands {
  const char* open;
  const char* close;
};

EntryCommands CommandsFor(int commandForm, int entryCount, PinPadPort::PlainEntryMode mode) {
  const bool second = entryCount == kSecondEntry;
  if (commandForm == kEscCommandForm) return {second ? kEscOpenSecond : kEscOpenFirst, kEscClose};
  if (mode == PinPadPort::PlainEntryMode::kMode0) {
    return {second ? kMode0OpenSecond : kMode0OpenFirst, kMode0Close};
  }
  return {second ? kMode2OpenSecond : kMode2OpenFirst, kMode2Close};
}

bool IsDigit(uint8_t key) { return key >= '0' && key <= '9'; }

}  // namespace

DeviceResult PinPadPort::ReadPlainPin(int commandForm, int entryCount, PinText pin, const char* portName,
                             int baudRate, int timeOut, PlainEntryMode mode) {
  const OpenLink open(link_, portName, baudRate);
  const EntryCommands commands = CommandsFor(commandForm, entryCount, mode);
  link_.Write(commands.open);

  constexpr size_t kMaxDigits = kPinTextBytes - 1;
  size_t position = 0;
  bool tooLong = false;
  // Each key has its own wait and the entry none, so only a bound on the bytes keeps a pad that
  // never stops sending from holding the caller for good.
  DeviceResult outcome = DeviceResult::Failure(Reason::kBadAnswer);  // what the bound ends: babble
  for (size_t taken = 0; taken < kMostBytesPerReply; ++taken) {
    uint8_t key = 0;
    // Every key is the customer's: the pad acknowledges nothing of plain entry.
    if (const DeviceResult read = link_.ReadByte(&key, timeOut); !read.Succeeded()) {
      outcome = Awaited(read, Awaiting::kCustomer);
      break;
    }
    if (key == pad_protocol::kAbort) {
      outcome = DeviceResult::Failure(Reason::kCancelled);
      break;
    }
    if (key == kEnterKey || key == pad_protocol::kEtx) {
      outcome = tooLong ? DeviceResult::Failure(Reason::kInputRefused) : DeviceResult::Success();
      break;
    }
    if (key == kClearKey) {
      position = 0;
      tooLong = false;
    } else if (IsDigit(key)) {
      if (position < kMaxDigits) {
        pin[position++] = static_cast<char>(key);
      } else {
        tooLong = true;
      }
    }
  }
  // Only the digits since the last clear count; those before it may still be in the area.
  for (size_t i = position; i < pin.size(); ++i) pin[i] = '\0';

  link_.Write(commands.close);
  return outcome;
}

}  // namespace torvadex
