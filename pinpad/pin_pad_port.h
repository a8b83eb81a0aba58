#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <utility>

#include "crypto/random_source.h"
#include "keys/key_ring.h"
#include "pinpad/pad_frame.h"
#include "serial/device_result.h"
#include "serial/serial_link.h"

namespace torvadex {

// The serial PIN pad for the length of one automation method: one link and nothing else, so no
// key, mode or open port survives the call.
//
// Command operations assume the link is open; they return 1 when the pad accepted the command
// (acknowledge byte, or reply frame received and decoded) and -1 otherwise, with the reason
// (device failure for a negative acknowledgement, cancelled for the abort byte, bad answer for
// any other byte or a wrong frame, and the line's reasons). Arguments are checked
// before anything is written: an index out of range, a key length class other than 1..3 or a
// current key text of the wrong length gives -1, input refused, with nothing written or read. Time-outs are whole
// seconds. Indices, lengths and keys travel as nibble characters ('0' + value, so 10 is ':').
//
// The flows (ReadPin and the entries it runs, GetEncryptedPinBlock, DownloadMasterKey,
// ResetPinPad) open the link themselves and close it on every path. Texts are 8-bit and
// zero-terminated; none may be null. A flow that needs one of the pads' keys (the session-key
// entries, the master key download) asks the call's ring for it before it opens anything: when
// the key is not installed it ends with -1, no key, having opened and sent nothing.
//
// A wait that the customer's typing ends (a plain entry's keys, the reply frame of "F" and "I")
// that runs out fails with nothing entered; one for the pad's own answer with no answer.
//
// Once the stop given at construction is requested, the wait in progress ends (SerialLink), no
// command that awaits an answer goes out any more, and the flow ends as it does when that wait
// runs out: plain entry with its closing command, the session-key entry of mode 1 and the PIN
// block request with "C" where their failure sends it; it fails with cancelled.
class PinPadPort {
 public:
  static constexpr int kPinBlockTextBytes = 150;  // the result area of GetEncryptedPinBlock
  static constexpr int kSingleDesType = 1;         // every other DES type means triple DES
  static constexpr size_t kPinTextBytes = 10;      // a PIN of at most 9 characters and its zero
  using PinText = std::span<char, kPinTextBytes>;

  // The bare command bytes of plain entry differ between entry modes 0 and 2.
  enum class PlainEntryMode { kMode0, kMode2 };

  // Session keys are drawn from random; the platform's secure generator unless a test gives one.
  explicit PinPadPort(SerialDevice& device, std::stop_token stop = {}, RandomSource& random = SystemRandom())
      : link_(device, std::move(stop)), random_(random) {}

  void Open(const char* portName, int32_t baudRate) { link_.Open(portName, baudRate); }
  void Close() { link_.Close(); }

  // ESC 'C' CR LF. Nothing is awaited; always 1.
  DeviceResult PadClear();
  // ESC 'R' CR LF.
  DeviceResult PadReset(int timeoutSeconds);
  // ESC 'A' m m w w CR LF: the master and working key pair of the next PIN entry.
  // masterIndex 0..32, workIndex 0..8.
  DeviceResult PadActivateKey(int masterIndex, int workIndex, int timeoutSeconds);
  // ESC 'F' a b CR LF, then the reply frame (see ReadPadReply). entryDigit 0..5, modeDigit 0..3.
  DeviceResult PadGetPin(int entryDigit, int modeDigit, uint8_t* reply, int replySize, int* replyLength,
                int timeoutSeconds);
  // ESC 'S' m m w w, the 8 key bytes, CR LF: a working key encrypted under master key m.
  // masterIndex 0..32, workIndex 0..8.
  DeviceResult PadLoadWorkKey(int masterIndex, int workIndex, const uint8_t* key, int timeoutSeconds);
  // ESC 'S' s s w w, 24 key bytes built by the key length class, CR LF, with slot s = 3 * keyId.
  // keyId 0..9, workIndex 0..5, keyLengthClass 1..3.
  DeviceResult PadLoadWorkKeyTriple(int keyId, int workIndex, const uint8_t* key, int keyLengthClass,
                           int timeoutSeconds);
  // ESC 'M' m m, the codes of the 8 characters of the key the slot holds now, the 8 new key
  // bytes, CR LF. masterIndex 0..32; currentKeyText exactly 8 characters.
  DeviceResult PadLoadMasterKey(int masterIndex, const char* currentKeyText, const uint8_t* newKey,
                       int timeoutSeconds);
  // ESC 'M' s s, 24 bytes of the current key, 24 of the new one, CR LF, with s = 3 * keyId.
  // keyId 0..9, both classes 1..3. The pad may take up to a fixed 20 seconds to answer.
  DeviceResult PadLoadMasterKeyTriple(int keyId, const uint8_t* currentKey, int currentKeyClass,
                             const uint8_t* newKey, int newKeyClass);
  // ESC 'N' n n CR LF with the low 8 bits of pinLength.
  DeviceResult PadSetPinLength(int pinLength, int timeoutSeconds);
  // ESC 'V' '1' CR LF for triple DES, ESC 'V' '2' CR LF for single DES.
  DeviceResult PadSelectDesMode(bool triple, int timeoutSeconds);
  // ESC 'I' x y, the 12 characters of the account that precede its last one, CR LF, then the
  // reply frame. x is '0' for entryCount 1 and '1' for 2; y is '3' when pinLength is not 0, else
  // '1'. An account shorter than 13 characters gives -1 with nothing sent. Any other entryCount
  // sends nothing but still waits for a reply frame.
  DeviceResult PadRequestPinBlock(int entryCount, int pinLength, const char* account, size_t accountLength,
                         uint8_t* reply, int replySize, int* replyLength, int timeoutSeconds);

  // Waits for one reply frame (STX, two nibble characters of the payload length L, L payload
  // characters, ETX), skipping bytes before STX, at most kMostBytesPerReply of them; each byte
  // may take `tries` one-second reads. Stores the L / 2 decoded bytes and a zero byte in reply,
  // their count in length, and returns 0. Returns -1, leaving reply and length as they were,
  // when a byte does not come, the pad aborts, no STX comes within the bound, the frame's size
  // disagrees with L, the frame outgrows the 200-byte working buffer,
  // or the decoded bytes and their zero byte would not fit replySize. first says whose part the
  // wait for the reply's first byte is: the customer's, when the pad answers once they typed.
  DeviceResult ReadPadReply(uint8_t* reply, int replySize, int* length, int tries, Awaiting first = Awaiting::kDevice);

  // The PIN block request. desType 1 is single DES, anything else triple DES. workKey is
  // uppercase hexadecimal text (at most 200 characters); account holds at least 13 characters.
  // Sends "V2" or "V1", "S", "A", "N" and "I"; "C" follows a failed "I". "V2" has a fixed second
  // and its answer is not weighed, but a pad silent to it is taken for absent: the request ends
  // there with no answer. On success the result area holds the block as uppercase hexadecimal
  // text and a zero byte, and the result is 0; -1 on every failure, with the area untouched.
  // timeOut is the wait for each acknowledgement and the tries for each byte of the reply.
  DeviceResult GetEncryptedPinBlock(int desType, int padTimes, int pinLength, int masterKeyId, int workKeyId,
                           const char* workKey, const char* account,
                           std::span<char, kPinBlockTextBytes> pinBlockText, const char* portName,
                           int baudRate, int timeOut);

  // The master key download. desType 1 loads a single-length key (16 hexadecimal characters)
  // into master index keyId (0..32); anything else a triple-length key (16, 32 or 48 characters)
  // as triple-length key keyId (0..9). The current key named is DEFAULT_MASTER_KEY. Returns 1
  // when the pad acknowledged the master key command, -1 on every failure. timeOut is the wait
  // for the single-length command only; the triple-length one always waits 20 seconds.
  DeviceResult DownloadMasterKey(KeyRing& keys, int desType, int keyId, const char* keyText, const char* portName,
                        int baudRate, int timeOut);

  // Opens the port, resets the pad with the time-out, closes the port: PadReset's result.
  DeviceResult ResetPinPad(const char* portName, int baudRate, int timeOut);

  // The PIN entry chosen by encryptType: 0 and 2 plain entry (ReadPlainPin in mode 0 or 2), 1
  // ReadSessionPinDes, 3 ReadSessionPinTriple. Any other value opens nothing, sends nothing and
  // succeeds with an empty PIN. 0 on success with the PIN as text in pin (zero-filled by the
  // caller); -1 on failure, with pin zeroed again so that no digit typed so far survives.
  DeviceResult ReadPin(KeyRing& keys, int encryptType, int commandForm, int padTimes, int pinLength, PinText pin,
              const char* portName, int baudRate, int timeOut);

  // Plain entry: one bare opening command (ESC 'I' / ESC 'E' when commandForm is 1, else the
  // single byte of the mode; the second command when entryCount is 2), then the pad's key bytes,
  // each within timeOut one-second tries: digits are kept, ',' starts again from an empty PIN,
  // CR or ETX ends the entry, 'O' aborts, other bytes are ignored. The bare closing command goes
  // out on every path. At most 9 digits fit: a tenth marks the entry as too long, and further
  // digits are dropped; ',' clears the mark with the digits, and an entry still too long when it
  // ends fails, so that a cut PIN is never delivered as the one the cardholder typed.
  // 0 when the cardholder ended the entry, -1 on abort, time-out or a PIN too long.
  DeviceResult ReadPlainPin(int commandForm, int entryCount, PinText pin, const char* portName,
                   int baudRate, int timeOut, PlainEntryMode mode);

  // Session-key entry, single DES: a fresh 8-byte session key goes to working key 3 under
  // master key 1, encrypted under DEFAULT_MASTER_KEY, which the pad is expected to hold there; the
  // PIN comes back encrypted under it and is decrypted into the first 8 bytes of pin. Frames
  // "R", "S", "A", "N", "F", "C"; only a refused "R" or a failed "F" stops it. The key is drawn
  // before anything is sent: a source that fails ends the call with -1 and nothing sent.
  DeviceResult ReadSessionPinDes(KeyRing& keys, PinText pin, int padTimes, int pinLength, const char* portName,
                        int baudRate, int timeOut);

  // Session-key entry, three-key triple DES: installs SESSION_MASTER_KEY_TRIPLE as triple-length
  // master key 1 (naming DEFAULT_MASTER_KEY_DOUBLE as the key it holds now; the answer, awaited 20
  // seconds, does not matter), sends a fresh 24-byte session key encrypted under it to working
  // key 3, and decrypts the PIN that comes back. Frames "R", "V1", "M", "S", "A", "N", "F", "C";
  // every refusal but that of "M" stops it, and no "C" follows a failed "F".
  DeviceResult ReadSessionPinTriple(KeyRing& keys, PinText pin, int padTimes, int pinLength, const char* portName,
                           int baudRate, int timeOut);

 private:
  // The link open for the length of one flow, closed on every path out of it.
  class OpenLink {
   public:
    OpenLink(SerialLink& link, const char* portName, int32_t baudRate) : link_(link) {
      link_.Open(portName, baudRate);
    }
    ~OpenLink() { link_.Close(); }
    OpenLink(const OpenLink&) = delete;
    OpenLink& operator=(const OpenLink&) = delete;

   private:
    SerialLink& link_;
  };

  // The failure of a flow whose key is missing: no key, or internal when memory ran out.
  static DeviceResult MissingKey(const KeyRing& keys);
  // Writes a complete frame and reads one byte within the time-out: 1 for the acknowledge, else -1.
  DeviceResult SendAwaitingAcknowledge(const PadFrame& frame, int timeoutSeconds);
  // Writes the frame (when complete), then reads the reply frame: 1 when one came, else -1.
  DeviceResult SendAwaitingReply(const PadFrame& frame, uint8_t* reply, int replySize, int* replyLength,
                        int timeoutSeconds);

  SerialLink link_;
  RandomSource& random_;
};

}  // namespace torvadex
