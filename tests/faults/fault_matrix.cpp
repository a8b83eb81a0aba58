#include "tests/faults/fault_matrix.h"

#include <span>

#include "sim/hex_bytes.h"

namespace torvadex::faults {
namespace {

// Bytes as the scenarios and patterns write them.
std::string Chars(std::string_view text) {
  return sim::FormatHexBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
// A PIN pad command frame: ESC, the text, CR LF.
std::string Frame(std::string_view text) { return "1B " + Chars(text) + " 0D 0A"; }
// A frame with n key bytes not compared after its text (nibble characters of a fresh session key
// or of a configured key).
std::string KeyFrame(std::string_view text, int hidden) {
  return "1B " + Chars(text) + " .." + std::to_string(hidden) + " 0D 0A";
}
std::string Join(std::initializer_list<std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}
// The scenario steps "expect <bytes>" and "send <bytes>".
std::string Expect(const std::string& bytes) { return "expect " + bytes + "; "; }
std::string Send(const std::string& bytes) { return "send " + bytes + "; "; }

constexpr char kAck[] = "AA";
constexpr char kRefusal[] = "55";
constexpr char kAbort[] = "4F";
constexpr char kNoise[] = "80 FF 13 7F";  // no protocol has a use for these
// Lets the device hear what the port side writes before it drops the line, so that its record
// does not depend on how fast the line is.
constexpr char kHangUpAfterListening[] = "delay 300; hangup";

constexpr Bound kAtOnce{};
Bound Waits(int fixedMs, int timeOutTimes) { return {fixedMs, timeOutTimes, true}; }
Bound AtMost(int fixedMs, int timeOutTimes) { return {fixedMs, timeOutTimes, false}; }
// A silent device must outlast the call's wait, or its leaving would end the wait as a hang-up.
int OutlastMs(const Call& call, Bound bound) { return bound.Ms(call.timeOut) + 1500; }

// The reply frame of a PIN request or PIN block request: STX, the length 16 as '1' '0', and the
// first payload characters.
constexpr char kReplyStart[] = "02 31 30 33 34";

// Methods that await no answer: every fault but a port held elsewhere leaves them succeeding.
Row OneWay(std::string name, Call call, const std::string& command, const std::string& received) {
  const std::string hear = Expect(command);
  Row row{std::move(name), call, hear, "", {}};
  row.cells = {
      {Fault::kSilentHalfWay, hear, kSucceeded, Reason::kNone, kAtOnce, received},
      {Fault::kWrongAcknowledgement, hear + Send(kRefusal), kSucceeded, Reason::kNone, kAtOnce, received},
      {Fault::kAbortInFrame, hear + Send(kAbort), kSucceeded, Reason::kNone, kAtOnce, received},
      {Fault::kGarbage, hear + Send(kNoise), kSucceeded, Reason::kNone, kAtOnce, received},
      {Fault::kHangUpHalfWay, hear + "hangup", kSucceeded, Reason::kNone, kAtOnce, received},
      {Fault::kHeldByAnother, hear, kFailed, Reason::kNoPort, kAtOnce, ""},
  };
  return row;
}

Row SelBpPort() {
  Call call{.method = Method::kSelBpPort, .bpPort = 2};
  return OneWay("SelBpPort", call, "1B 25 42", "1B 25 42");
}

// Four seconds of line time at 9600 baud. A pseudo-terminal takes it at memory speed, so a device
// can't leave while it is still going out: the line is lost only after the text went whole, and
// the device may have taken only part of it by then.
constexpr size_t kLongText = 4096;

Row SendComData() {
  Call call{.method = Method::kSendComData, .comData = std::string(kLongText, 'A')};
  Row row = OneWay("SendComData", call, "41 41 41 41", Chars(call.comData));
  row.cells[4].received = "41 41 41 41 *";
  return row;
}

constexpr char kTrack2[] = "6200000000000001=4912";

Row ReadWebMsr() {
  const Call call{.method = Method::kReadWebMsr, .tracknum = 2};
  const std::string read = "1B 4D 1B 5D";  // mode M, read track 2
  const std::string reset = "1B 30";
  const std::string status = "1B 6A";
  const std::string hear = Expect(read);
  const Bound silent = Waits(0, 1);
  return {"ReadWebMsr",
          call,
          std::string("model cardreader swipe=50 track3=99=123 track2=") + kTrack2,
          kTrack2,
          {
              {Fault::kSilentHalfWay, hear + Send("3B 36 32 30 30") + Expect(reset), kFailed, Reason::kNoAnswer, silent, Join({read, reset})},
              // The reader's refusal: a reply that opens with ESC, and a status that is not 'p'.
              {Fault::kWrongAcknowledgement, hear + Send("1B 45 1C") + Expect(status) + Send("1B 71"), kFailed, Reason::kDeviceFailure, kAtOnce,
               Join({read, status})},
              // The reader has no abort byte: 'O' is no track character and is dropped.
              {Fault::kAbortInFrame, hear + Send("3B 36 32 4F 30 30 3F 1C"), kSucceeded, Reason::kNone, kAtOnce, read, "6200"},
              // Ends with CR, a stop byte, and holds no track character.
              {Fault::kGarbage, hear + Send(Join({kNoise, "55 0D"})), kFailed, Reason::kBadAnswer, kAtOnce, read},
              {Fault::kHangUpHalfWay, hear + Send("3B 36 32") + "hangup", kFailed, Reason::kLineFailure, AtMost(0, 1), read},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
}

Row WriteWebMsr() {
  const Call call{.method = Method::kWriteWebMsr, .input2 = "4000123412341234=2612", .input3 = "77=88"};
  const std::string write =
      Join({"1B 4D 1B 74", Chars(call.input2), "41", Chars(call.input3), "1D 1B 5C", "1B 6A"});
  const std::string reset = "1B 30";
  const std::string hear = Expect(write);
  return {"WriteWebMsr",
          call,
          "model cardreader swipe=50",
          "",
          {
              {Fault::kSilentHalfWay, hear + Send("1B") + Expect(reset), kFailed, Reason::kNoAnswer, Waits(0, 1), Join({write, reset})},
              {Fault::kWrongAcknowledgement, hear + Send("1B 71") + Expect(reset), kFailed, Reason::kDeviceFailure, kAtOnce, Join({write, reset})},
              // No abort byte here either: a status that ends in 'p' is the card written.
              {Fault::kAbortInFrame, hear + Send("1B 4F 70") + Expect(reset), kSucceeded, Reason::kNone, kAtOnce, Join({write, reset})},
              // Longer than any status reply: refused, not cut.
              {Fault::kGarbage, hear + Send(Join({"1B", kNoise, "01 02 03 04 70"})) + Expect(reset), kFailed, Reason::kBadAnswer, kAtOnce,
               Join({write, reset})},
              {Fault::kHangUpHalfWay, hear + Send("1B") + "hangup", kFailed, Reason::kLineFailure, AtMost(0, 1), write},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
}

Row ResetPinPad() {
  const Call call{.method = Method::kResetPinPad};
  const std::string reset = Frame("R");
  const std::string hear = Expect(reset);
  Row row{"ResetPinPad",
          call,
          "model pinpad",
          "",
          {
              {Fault::kSilentHalfWay, hear, kFailed, Reason::kNoAnswer, Waits(0, 1), reset},
              {Fault::kWrongAcknowledgement, hear + Send(kRefusal), kFailed, Reason::kDeviceFailure, kAtOnce, reset},
              // No reply frame: the abort byte is just not the acknowledgement.
              {Fault::kAbortInFrame, hear + Send(kAbort), kFailed, Reason::kCancelled, kAtOnce, reset},
              {Fault::kGarbage, hear + Send(kNoise), kFailed, Reason::kBadAnswer, kAtOnce, reset},
              {Fault::kHangUpHalfWay, hear + "hangup", kFailed, Reason::kLineFailure, AtMost(0, 1), reset},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
  row.cells[0].lingerMs = OutlastMs(call, row.cells[0].bound);
  return row;
}

// Single DES: reset (5 s fixed), "V2" (1 s fixed, not tested), "M" (iTimeOut).
Row DownMKeySingle() {
  const Call call{.method = Method::kDownMKey, .mkeyId = 1, .mkey = "5E4D3C2B1A098F7E"};
  const std::string reset = Frame("R");
  const std::string mode = Frame("V2");
  // Master index 1, the current key DEFAULT_MASTER_KEY, the new key in nibble characters.
  const std::string master = "1B " + Chars("M01") + " ..16 " + Chars("5>4=3<2;1:098?7>") + " 0D 0A";
  const std::string all = Join({reset, mode, master});
  const std::string heard = Expect(reset) + Send(kAck) + Expect(mode);
  Row row{"DownMKeySingleDes",
          call,
          "model pinpad",
          "",
          {
              // The reset is acknowledged, then nothing: "V2" waits its fixed second, "M" iTimeOut.
              {Fault::kSilentHalfWay, Expect(reset) + Send(kAck), kFailed, Reason::kNoAnswer, Waits(1000, 1), all},
              {Fault::kWrongAcknowledgement, heard + Send(Join({kAck, kRefusal})), kFailed, Reason::kDeviceFailure, kAtOnce, all},
              {Fault::kAbortInFrame, heard + Send(Join({kAck, kAbort})), kFailed, Reason::kCancelled, kAtOnce, all},
              // A garbled answer to the reset: "V2" still goes out, "M" does not.
              {Fault::kGarbage, Expect(reset) + Send(kNoise), kFailed, Reason::kBadAnswer, kAtOnce, Join({reset, mode})},
              {Fault::kHangUpHalfWay, heard + Send(kAck) + kHangUpAfterListening, kFailed, Reason::kLineFailure, AtMost(0, 1), all},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
  row.cells[0].lingerMs = OutlastMs(call, row.cells[0].bound);
  return row;
}

// Triple DES: reset (5 s fixed), "V1" (2 s fixed, tested), "M" (20 s fixed). No cell lets "M"
// wait: each would cost 20 s.
Row DownMKeyTriple() {
  const Call call{.method = Method::kDownMKey, .desType = 2, .mkeyId = 1, .mkey = "1A2B3C4D5E6F708192A3B4C5D6E7F809"};
  const std::string reset = Frame("R");
  const std::string mode = Frame("V1");
  const std::string heard = Expect(reset) + Send(kAck) + Expect(mode);
  Row row{"DownMKeyTripleDes",
          call,
          "model pinpad",
          "",
          {
              // The reset is acknowledged, then nothing: "V1" fails after its fixed 2 seconds.
              {Fault::kSilentHalfWay, Expect(reset) + Send(kAck), kFailed, Reason::kNoAnswer, Waits(2000, 0), Join({reset, mode})},
              {Fault::kWrongAcknowledgement, heard + Send(kRefusal), kFailed, Reason::kDeviceFailure, kAtOnce, Join({reset, mode})},
              {Fault::kAbortInFrame, heard + Send(kAbort), kFailed, Reason::kCancelled, kAtOnce, Join({reset, mode})},
              {Fault::kGarbage, Expect(reset) + Send(kNoise), kFailed, Reason::kBadAnswer, kAtOnce, Join({reset, mode})},
              // Gone while "V1" waits for its answer (where "M" would wait 20 s).
              {Fault::kHangUpHalfWay, heard + "hangup", kFailed, Reason::kLineFailure, AtMost(2000, 0), Join({reset, mode})},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
  row.cells[0].lingerMs = OutlastMs(call, row.cells[0].bound);
  return row;
}

// Single DES, master key 1F2E3D4C5B6A7988 in slot 7, working key 6A1C3E5B7D9F0248 under it
// (sent encrypted as 4E9A4E20935D5DE7), the simulator's PIN 1234 and the account field
// 123456789012: the block is DES(6A1C3E5B7D9F0248, 041226CBA9876FED), by openssl enc -des-ecb.
Row Ansi98webGetDesKey() {
  const Call call{.method = Method::kAnsi98webGetDesKey,
                  .mkeyId = 7,
                  .wkeyId = 2,
                  .desPinLength = 4,
                  .workKey = "4E9A4E20935D5DE7",
                  .account = "6217001234567890128"};
  const std::string frames[] = {Frame("V2"), Frame("S0702" "4>9:4>20935=5=>7"), Frame("A0702"), Frame("N04"),
                                Frame("I03123456789012")};
  const std::string clear = Frame("C");
  // Every frame acknowledged but the request, which awaits the reply frame.
  std::string commands;
  for (size_t i = 0; i < std::size(frames); ++i) commands += Expect(frames[i]) + (i + 1 < std::size(frames) ? Send(kAck) : "");
  const std::string sent = Join({frames[0], frames[1], frames[2], frames[3], frames[4]});
  return {"Ansi98webGetDesKey",
          call,
          "model pinpad typing=50 key=7:1F2E3D4C5B6A7988",
          "14D20C3E655DF59F",
          {
              {Fault::kSilentHalfWay, commands + Send(kReplyStart) + Expect(clear), kFailed, Reason::kNoAnswer, Waits(0, 1), Join({sent, clear})},
              {Fault::kWrongAcknowledgement, Expect(frames[0]) + Send(kAck) + Expect(frames[1]) + Send(kRefusal), kFailed, Reason::kDeviceFailure,
               kAtOnce, Join({frames[0], frames[1]})},
              {Fault::kAbortInFrame, commands + Send(Join({kReplyStart, kAbort})) + Expect(clear), kFailed, Reason::kCancelled, kAtOnce,
               Join({sent, clear})},
              // A frame whose size disagrees with its length field.
              {Fault::kGarbage, commands + Send(Join({kReplyStart, "35 03"})) + Expect(clear), kFailed, Reason::kBadAnswer, kAtOnce,
               Join({sent, clear})},
              // Gone inside the reply frame: "C" can't reach it any more.
              {Fault::kHangUpHalfWay, commands + Send("02 31 30 33") + "hangup", kFailed, Reason::kLineFailure, AtMost(0, 1), sent},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
}

// Plain entry: a bare opening byte, the keys one by one (iTimeOut tries each), the closing byte
// on every path. Every key is the customer's: a pad silent after two digits is a customer who
// stopped typing, nothing entered.
Row ReadwebPinPlain(std::string name, int encryptType, int padTimes, const std::string& open, const std::string& close) {
  const Call call{.method = Method::kReadwebPin, .padTimes = padTimes, .encryptType = encryptType};
  const std::string both = Join({open, close});
  const std::string hear = Expect(open);
  Row row{std::move(name),
          call,
          "model pinpad keygap=20 entry=2468[CR]",
          "2468",
          {
              {Fault::kSilentHalfWay, hear + Send("31 32") + Expect(close), kFailed, Reason::kNothingEntered, Waits(0, 1), both},
              // Plain entry awaits no acknowledgement: a refusal byte among the keys is ignored.
              {Fault::kWrongAcknowledgement, hear + Send("31 55 32 0D") + Expect(close), kSucceeded, Reason::kNone, kAtOnce, both, "12"},
              {Fault::kAbortInFrame, hear + Send(Join({"31 32", kAbort})) + Expect(close), kFailed, Reason::kCancelled, kAtOnce, both},
              // Keys other than digits are ignored, but not without end: an entry takes at most
              // 4096 bytes (4.3 s at 9600 baud), however fast they come.
              {Fault::kGarbage, "model babble 80 7F 55 for=3000", kFailed, Reason::kBadAnswer, AtMost(4300, 0), both},
              {Fault::kHangUpHalfWay, hear + Send("31 32") + "hangup", kFailed, Reason::kLineFailure, AtMost(0, 1), open},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
  row.cells[4].silence = Reason::kNothingEntered;
  return row;
}

// Session keys: the "S" frames carry a fresh key, so the device answers the frames after the
// first ones it can expect all at once, and the control reads them one by one as it goes.
Row ReadwebPinSessionDes() {
  const Call call{.method = Method::kReadwebPin, .desPinLength = 5, .encryptType = 1};
  const std::string reset = Frame("R");
  const std::string sent = Join({reset, KeyFrame("S0103", 16), Frame("A0103"), Frame("N05"), Frame("F01")});
  const std::string clear = Frame("C");
  // "R", then "S", "A" and "N", whose answers don't matter but are given.
  const std::string acks = Expect(reset) + "send AA AA AA AA ";
  Row row{"ReadwebPinMode1",
          call,
          "model pinpad typing=50 pin=86420",
          "86420",
          {
              {Fault::kSilentHalfWay, acks + kReplyStart + ";", kFailed, Reason::kNoAnswer, Waits(0, 1), Join({sent, clear})},
              {Fault::kWrongAcknowledgement, Expect(reset) + Send(kRefusal), kFailed, Reason::kDeviceFailure, kAtOnce, reset},
              {Fault::kAbortInFrame, acks + Join({kReplyStart, kAbort}) + ";", kFailed, Reason::kCancelled, kAtOnce, Join({sent, clear})},
              {Fault::kGarbage, acks + Join({kReplyStart, "35 03"}) + ";", kFailed, Reason::kBadAnswer, kAtOnce, Join({sent, clear})},
              {Fault::kHangUpHalfWay, acks + "02 31 30; " + kHangUpAfterListening, kFailed, Reason::kLineFailure, AtMost(0, 1), sent},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
  row.cells[0].lingerMs = OutlastMs(call, row.cells[0].bound);
  return row;
}

Row ReadwebPinSessionTriple() {
  const Call call{.method = Method::kReadwebPin, .desPinLength = 4, .encryptType = 3};
  const std::string reset = Frame("R");
  const std::string mode = Frame("V1");
  const std::string upToS = Join({reset, mode, KeyFrame("M03", 96), KeyFrame("S0303", 48)});
  const std::string sent = Join({upToS, Frame("A0303"), Frame("N04"), Frame("F03")});
  const std::string heard = Expect(reset) + Send(kAck) + Expect(mode);
  // "V1", then "M" (whose answer doesn't matter), "S", "A" and "N".
  const std::string acks = heard + "send AA AA AA AA AA ";
  Row row{"ReadwebPinMode3",
          call,
          "model pinpad typing=50 pin=2718",
          "2718",
          {
              // "V1" and "M" answered, then nothing: "S" fails after iTimeOut, and no "C" follows.
              {Fault::kSilentHalfWay, heard + Send("AA AA"), kFailed, Reason::kNoAnswer, Waits(0, 1), upToS},
              {Fault::kWrongAcknowledgement, heard + Send("AA AA 55"), kFailed, Reason::kDeviceFailure, kAtOnce, upToS},
              {Fault::kAbortInFrame, acks + Join({kReplyStart, kAbort}) + ";", kFailed, Reason::kCancelled, kAtOnce, sent},
              {Fault::kGarbage, acks + Join({kReplyStart, "35 03"}) + ";", kFailed, Reason::kBadAnswer, kAtOnce, sent},
              {Fault::kHangUpHalfWay, acks + "02 31 30; " + kHangUpAfterListening, kFailed, Reason::kLineFailure, AtMost(0, 1), sent},
              {Fault::kHeldByAnother, "", kFailed, Reason::kNoPort, kAtOnce, ""},
          }};
  row.cells[0].lingerMs = OutlastMs(call, row.cells[0].bound);
  return row;
}

std::vector<Row> MakeMatrix() {
  return {SelBpPort(),
          SendComData(),
          ReadWebMsr(),
          WriteWebMsr(),
          ResetPinPad(),
          DownMKeySingle(),
          DownMKeyTriple(),
          Ansi98webGetDesKey(),
          ReadwebPinPlain("ReadwebPinMode0", 0, 1, "82", "83"),
          ReadwebPinSessionDes(),
          ReadwebPinPlain("ReadwebPinMode2", 2, 2, "85", "87"),
          ReadwebPinSessionTriple()};
}

}  // namespace

bool OnCardReader(Method method) {
  return method == Method::kSelBpPort || method == Method::kSendComData || method == Method::kReadWebMsr ||
         method == Method::kWriteWebMsr;
}

std::string_view FaultName(Fault fault) {
  switch (fault) {
    case Fault::kSilentHalfWay: return "SilentHalfWay";
    case Fault::kWrongAcknowledgement: return "WrongAcknowledgement";
    case Fault::kAbortInFrame: return "AbortInFrame";
    case Fault::kGarbage: return "Garbage";
    case Fault::kHangUpHalfWay: return "HangUpHalfWay";
    case Fault::kHeldByAnother: return "HeldByAnother";
  }
  return "";
}

const std::vector<Row>& FaultMatrix() {
  static const std::vector<Row> matrix = MakeMatrix();
  return matrix;
}

std::vector<CellCase> AllCells() {
  std::vector<CellCase> cells;
  for (const Row& row : FaultMatrix()) {
    for (const Cell& cell : row.cells) cells.push_back({&row, &cell});
  }
  return cells;
}

std::string CaseName(const CellCase& c) {
  return (OnCardReader(c.row->call.method) ? "Reader_" : "Pinpad_") + c.row->name + "_" +
         std::string(FaultName(c.cell->fault));
}

}  // namespace torvadex::faults
