// Every device operation the control's methods run, fed with arbitrary answers from the device
// after each of its writes, with arbitrary arguments, in virtual time. Whatever comes, the
// operation ends with a result of its own kind, leaves the port closed and its areas terminated.
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "cardreader/card_reader_port.h"
#include "fuzz/fuzz_support.h"
#include "keys/public_test_keys.h"
#include "pinpad/pin_pad_port.h"

using torvadex::fuzzing::Require;
using torvadex::fuzzing::Terminated;
using torvadex::fuzzing::TextFromInput;

namespace {

constexpr char kPort[] = "COM1";
// Only writes 0 to 7 can have an answer scripted, and fewer do when the input runs out first.
constexpr size_t kAnsweredWrites = 8;

// ConsumeEnum picks a value from 0 to kMaxValue, so the enumerators must stay contiguous from 0. A
// new last operation also has to become kMaxValue, or the fuzzer never picks it.
enum class Operation : uint8_t {
  kSelectBpPort,
  kSendRaw,
  kReadTracks,
  kWriteTracks,
  kResetPinPad,
  kDownloadMasterKey,
  kGetEncryptedPinBlock,
  // The plain PIN entry joins here with its own case below.
  kMaxValue = kGetEncryptedPinBlock,
};

// Reads up to the zero byte, so the caller must first know that the text is terminated. An empty
// text passes.
bool IsUpperHexText(const char* text) {
  for (; *text != '\0'; ++text) {
    if (!((*text >= '0' && *text <= '9') || (*text >= 'A' && *text <= 'F'))) return false;
  }
  return true;
}

// Tries per byte stay small: each try is a virtual second, but also a loop turn in real time.
int Tries(FuzzedDataProvider& input) { return input.ConsumeIntegralInRange(-1, 4); }

// Covers -32768 to 32767, so negative and far too large ports, modes, key numbers and baud rates
// reach the operations as well.
int16_t Number(FuzzedDataProvider& input) { return input.ConsumeIntegral<int16_t>(); }

// Takes the operation's arguments from the input and returns the call with its checks; the
// device's answers come from what input is left.
std::function<void()> Prepare(Operation operation, FuzzedDataProvider& input, torvadex::testing::ScriptedSerialDevice& port) {
  // Each case takes its arguments in separate statements, which fixes the order in which they use
  // up the input. The same input therefore always gives the same call.
  switch (operation) {
    case Operation::kSelectBpPort: {
      const int auxPort = Number(input);
      // The call runs after Prepare has returned, so the arguments are captured by value. The port
      // is captured by reference: the device's answers are scripted into it between Prepare and
      // the call.
      return [=, &port] {
        const int result = torvadex::CardReaderPort(port).SelectBpPort(auxPort, kPort);
        Require(result == 0 || result == -1);
      };
    }
    case Operation::kSendRaw: {
      const std::string text = TextFromInput(input, 300);
      const int baud = Number(input);
      return [=, &port] {
        const int result = torvadex::CardReaderPort(port).SendRaw(text.c_str(), kPort, baud);
        Require(result == 0 || result == -1);
      };
    }
    case Operation::kReadTracks: {
      const int trackSelection = Number(input);
      const int characterMode = Number(input);
      const int tries = Tries(input);
      return [=, &port] {
        // Both areas start as zeros, so the termination check fails only if the operation filled
        // one to its last byte with other characters.
        std::array<char, torvadex::kTrackAreaSize> track2{};
        std::array<char, torvadex::kTrackAreaSize> track3{};
        const int result =
            torvadex::CardReaderPort(port).ReadTracks(trackSelection, characterMode, track2, track3, kPort, tries);
        Require(result == 0 || result == -1);
        Require(Terminated(track2.data(), track2.size()) && Terminated(track3.data(), track3.size()));
        // A failed read must leave both texts empty, even if one track had already been read.
        // After a success either may be empty.
        if (result == -1) Require(track2[0] == '\0' && track3[0] == '\0');
      };
    }
    case Operation::kWriteTracks: {
      const int characterMode = Number(input);
      const int tries = Tries(input);
      const std::string track2 = TextFromInput(input, 160);
      const std::string track3 = TextFromInput(input, 160);
      return [=, &port] {
        const int result =
            torvadex::CardReaderPort(port).WriteTracks(characterMode, track2.c_str(), track3.c_str(), kPort, tries);
        Require(result == 0 || result == -1);
      };
    }
    case Operation::kResetPinPad: {
      const int timeOut = Tries(input);
      const int baud = Number(input);
      return [=, &port] {
        const int result = torvadex::PinPadPort(port).ResetPinPad(kPort, baud, timeOut);
        // Success is 1 here and for the master key download, but 0 for the encrypted PIN block and
        // the card reader's operations.
        Require(result == 1 || result == -1);
      };
    }
    case Operation::kDownloadMasterKey: {
      const int desType = Number(input);
      const int keyId = Number(input);
      const int timeOut = Tries(input);
      const std::string key = TextFromInput(input, 64);
      return [=, &port] {
        // The ring is created inside the call, so each run starts with a new one over the public
        // test keys.
        torvadex::KeyRing keys(torvadex::PublicTestKeyStore());
        const int result =
            torvadex::PinPadPort(port).DownloadMasterKey(keys, desType, keyId, key.c_str(), kPort, 9600, timeOut);
        Require(result == 1 || result == -1);
      };
    }
    case Operation::kGetEncryptedPinBlock: {
      const int desType = Number(input);
      const int padTimes = Number(input);
      const int pinLength = Number(input);
      const int masterKeyId = Number(input);
      const int workKeyId = Number(input);
      const int timeOut = Tries(input);
      const std::string workKey = TextFromInput(input, 210);
      const std::string account = TextFromInput(input, 40);
      return [=, &port] {
        std::array<char, torvadex::PinPadPort::kPinBlockTextBytes> pinBlock{};
        const int result = torvadex::PinPadPort(port).GetEncryptedPinBlock(
            desType, padTimes, pinLength, masterKeyId, workKeyId, workKey.c_str(), account.c_str(), pinBlock, kPort,
            9600, timeOut);
        Require(result == 0 || result == -1);
        // Must come before the digit check, which would run past the area if the text had no zero
        // in it.
        Require(Terminated(pinBlock.data(), pinBlock.size()));
        if (result == 0) {
          Require(IsUpperHexText(pinBlock.data()));
        } else {
          // On failure every byte is checked, not just the first, so that no part of a PIN block
          // stays behind an empty text.
          Require(std::all_of(pinBlock.begin(), pinBlock.end(), [](char c) { return c == '\0'; }));
        }
      };
    }
  }
  // Not reached while each enumerator has its case. An operation added without one would end up
  // here and test nothing.
  return [] {};
}

}  // namespace

// The order matters: the operation and its arguments are taken from the input first, what is left
// becomes the device's answers, and only then does the call run, since the answers must be in
// place before its first write.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Operation operation = input.ConsumeEnum<Operation>();
  torvadex::testing::ScriptedSerialDevice port;
  const std::function<void()> call = Prepare(operation, input, port);
  torvadex::fuzzing::AnswerWritesFromInput(input, port, kAnsweredWrites);
  call();
  // Holds after failures as well as successes. The port object made for the operation is already
  // destroyed here, so a close in its destructor counts too.
  Require(!port.IsOpen());
  return 0;
}
