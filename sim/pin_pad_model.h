#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/des_engine.h"
#include "sim/device_model.h"
#include "sim/key_sequence.h"

namespace torvadex::sim {

// A serial PIN pad with its key slots, and a cardholder who types one fixed PIN for the encrypted
// entries and the scenario's keys for plain entry.
//
// Commands are framed ESC <letter> <arguments> CR LF, numbers and keys in nibble characters
// ('0' + value). Every command but 'C' is answered with 0xAA when carried out and 0x55 when
// refused: 'R' reset (single DES mode again, pending answers dropped, keys kept); 'V' '1' / '2'
// triple / single DES mode; 'N' PIN length; 'M' replace a master key, naming the key the slot
// holds now (8 bytes at slot m, or in triple mode 24 bytes at slots s..s+2 with s a multiple of
// 3); 'S' working key w under master m (8 bytes decrypted with DES under slot m, or in triple mode
// 24 bytes decrypted with three-key triple DES under slots m..m+2); 'A' make the pair m, w active.
// 'I' x y <12 account digits> answers, after the typing time, a reply frame with the ISO 9564
// format 0 PIN block of the PIN and the account field, encrypted under the active working key;
// 'F' a b answers the PIN digits padded with zero bytes to 8, encrypted the same way. A PIN
// command without an active key, with an account that is not 12 digits, or while the cardholder
// cancels, is answered with the abort byte 'O'.
//
// Plain entry has bare commands, neither framed nor answered. The bytes 0x81, 0x82, 0x85, 0x86,
// and ESC 'I' or ESC 'E' with nothing after them, open an entry: the pad sends the cardholder's
// keys for it one by one, a pause before each; an entry still open is closed first. 0x83, 0x87
// or ESC 'R' close it, and keys not yet sent are dropped. A byte that follows ESC 'I' or ESC 'E' makes them the start of a framed
// command: the entry they opened is withdrawn, and the next entry types its keys instead.
class PinPadModel : public DeviceModel {
 public:
  using Key = std::array<uint8_t, DesEngine::kBlockBytes>;
  static constexpr int kSlots = 33;

  struct Settings {
    std::string pin;                   // 4 to 12 digits
    std::map<int, Key> masterKeys;     // single-length slots 0..32 that hold a key
    std::string silentCommands;        // command letters that get no answer at all
    bool cardholderCancels = false;    // every PIN entry ends with the abort byte
    int typingMs = 0;                  // from a PIN command to its answer
    // The keys of each plain entry in turn; the last one serves every entry after it.
    std::vector<std::vector<KeyPress>> entries;
    int keyGapMs = 0;  // the pause before a key that has none of its own
  };

  explicit PinPadModel(Settings settings);
  void OnByte(uint8_t byte, Line& line) override;

 private:
  void OnFrame(std::string_view frame, Line& line);
  // Bare plain entry commands; true when the byte was one.
  bool OnEntryCommand(uint8_t byte, Line& line);
  void OpenEntry(Line& line);
  void CloseEntry(Line& line);
  bool SelectMode(std::string_view args);
  bool LoadMasterKey(std::string_view args);
  bool LoadWorkKey(std::string_view args);
  bool Activate(std::string_view args);
  void AnswerPinBlock(std::string_view args, Line& line);
  void AnswerPin(std::string_view args, Line& line);
  // The master key at the slot for the current mode (8 bytes, or 24 from slots slot..slot+2),
  // when every slot it needs holds a key.
  std::optional<std::vector<uint8_t>> MasterKeyAt(int slot) const;
  // Encrypts the block under the active working key and sends it after the typing time.
  void AnswerEncrypted(const Key& block, Line& line);

  Settings settings_;
  std::array<std::optional<Key>, kSlots> master_;
  std::map<std::pair<int, int>, std::vector<uint8_t>> working_;  // (master slot, work index) -> 8 or 24 bytes
  std::optional<std::pair<int, int>> active_;
  bool triple_ = false;
  bool inEntry_ = false;
  bool entryOpenedByEsc_ = false;  // and so withdrawn if the frame goes on
  size_t entriesTyped_ = 0;
  bool inFrame_ = false;
  std::string frame_;
  DesEngine des_;
};

// Arguments, each optional: pin=<4 to 12 digits> (default kTestPin); key=<slot>:<16 hex digits>
// puts a single-length key in that slot, key=<slot>:<48 hex digits> a triple-length key in the
// slot and the two after it (repeatable); silent=<command letters> never answers those commands;
// fault=abort makes the cardholder cancel every PIN entry, plain ones included; typing=<ms> is
// the cardholder's time (default 200).
// Plain entry: entry=<keys> gives the keys of the next plain entry (repeatable: the first
// entry=, the second, ..., the last one again for any entry after it), written as ParseKeySequence
// reads them: "entry=12,34[1500]56[CR]" types 1 2, clears, types 3 4, waits 1.5 s, types 5 6
// and ends with CR; "entry=12O" cancels after two digits; "entry=12" stops half way. Without
// entry= the cardholder types the PIN and CR. keygap=<ms> is the pause before each key that has
// no pause of its own (default 300).
// The pad starts as delivered, with the public test keys (keys/public_test_keys.h):
// DEFAULT_MASTER_KEY in master slot 1 and DEFAULT_MASTER_KEY_DOUBLE as K1 K2 K1 in triple-length
// key 1 (slots 3 to 5); key= adds to these or replaces them.
inline constexpr char kTestPin[] = "1234";
std::unique_ptr<DeviceModel> MakePinPadModel(std::span<const std::string> args);

}  // namespace torvadex::sim
