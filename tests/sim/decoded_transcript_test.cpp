/*
 * Checks the text made from a simulated line's transcript: which lines come out for the pad, the
 * card reader and plain bytes, how the run's result heads them, which protocol a scenario gets,
 * and that no secret shows. Small helpers build timed events, Decoded passes them through
 * FormatDecodedTranscript as a successful run, and the table compares what follows the result line
 * exactly. The last test works the other way round and searches the text for secrets written in
 * several forms. No test depends on another: the cases are constant and each text is made afresh.
 */
#include "sim/decoded_transcript.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/hex_bytes.h"
#include "sim/scenario_parser.h"

namespace torvadex::sim {
namespace {

// Bytes that reached the simulated device, so the decoder puts them down to "control". The string
// is copied by its length, but a plain literal ends at its first zero byte, so an event holding
// one would need a std::string built with an explicit length.
LineEvent Rx(int64_t atMs, const std::string& bytes) {
  return {atMs, LineEventKind::kReceived, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}
// Bytes that the simulated device sent, put down to "device" in the text.
LineEvent Tx(int64_t atMs, const std::string& bytes) {
  return {atMs, LineEventKind::kSent, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// A fault carries words, not bytes: the empty list fills the bytes' place so that the words land
// in the fourth field. They come out unchanged after "fault".
LineEvent Fault(int64_t atMs, const std::string& what) { return {atMs, LineEventKind::kFault, {}, what}; }

// Marks the run as succeeded so that one line alone, "result ok", stands before the decoded ones
// and can be cut off. Had the text no line break, find would return npos, npos + 1 wraps to 0, and
// the whole text would come back and show up in the comparison.
std::string Decoded(DecodedProtocol protocol, std::vector<LineEvent> events) {
  RunResult result{.succeeded = true, .reason = "", .transcript = {std::move(events)}};
  const std::string text = FormatDecodedTranscript(result, protocol);
  return text.substr(text.find('\n') + 1);  // past "result ok"
}

// One exchange and the exact text it must give. The name also becomes part of the test's name, so
// it must be unique and keep to letters, digits and underscores.
struct Case {
  const char* name;
  DecodedProtocol protocol;
  // In the order they passed. A command or reply may be spread over several events, and its line
  // takes the time of the first: in pad_pin_block_request the key load begun at 2 and finished at
  // 3 is printed under 2.
  std::vector<LineEvent> events;
  // The lines after "result ok", each with its line break. An unknown command's count includes its
  // letter (Z9876 gives 5), while a malformed known command names the letter and counts the rest
  // (S0103123 gives 7).
  const char* decoded;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in Case's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DecodedTranscriptTest : public ::testing::TestWithParam<Case> {};

// Compares the text whole, so a lost, added or reordered line fails just as a wrong word does.
TEST_P(DecodedTranscriptTest, NamesWhatPassed) {
  EXPECT_EQ(Decoded(GetParam().protocol, GetParam().events), GetParam().decoded);
}

// Literals are split after some escapes, as in "\x1b" "A0103", because a hex escape swallows the
// hex digits that follow it. Key numbers are two base-16 digits written '0' to '?': master "1;" is
// 1 * 16 + 11 = 27. A reply's "10" likewise announces 16 characters, which "<1;2?30:" and
// "4=5>6?78" supply together; 14 characters after it disagree. A closed frame's count leaves a
// valid length field out, but a frame cut short counts it: "1012" before an abort gives 4.
const Case kCases[] = {
    {"pad_reset_acknowledged", DecodedProtocol::kPinPad, {Rx(5, "\x1bR\r\n"), Tx(6, "\xaa")},
     "5 control reset\n6 device acknowledge\n"},
    {"pad_pin_block_request",
     DecodedProtocol::kPinPad,
     {Rx(0, "\x1bV2\r\n"), Tx(1, "\xaa"), Rx(2, "\x1bS0103"), Rx(3, "4>9:4>20935=5=>7\r\n"), Tx(4, "\xaa"),
      Rx(5, "\x1b" "A0103\r\n"), Tx(6, "\xaa"), Rx(7, "\x1bN04\r\n"), Tx(8, "\xaa"), Rx(9, "\x1bI03123456789012\r\n"),
      Tx(900, "\x02" "10<1;2?30:"), Tx(901, "4=5>6?78\x03")},
     "0 control select DES mode single\n1 device acknowledge\n"
     "2 control load working key 3 under master 1 <16 key characters>\n4 device acknowledge\n"
     "5 control activate master 1 working 3\n6 device acknowledge\n7 control set PIN length 4\n8 device acknowledge\n"
     "9 control request PIN block, one entry, PIN length given <12 account characters>\n"
     "900 device reply frame <16 characters>\n"},
    {"pad_triple_des_keys",
     DecodedProtocol::kPinPad,
     {Rx(0, "\x1bV1\r\n"), Rx(1, "\x1bM03" + std::string(96, '7') + "\r\n"), Rx(2, "\x1bS1;05" + std::string(48, ':') + "\r\n"),
      Rx(3, "\x1bI11400012345678\r\n")},
     "0 control select DES mode triple\n"
     "1 control load master key 3 <48 current key characters> <48 new key characters>\n"
     "2 control load working key 5 under master 27 <48 key characters>\n"
     "3 control request PIN block, two entries, no PIN length <12 account characters>\n"},
    {"pad_refusal_abort_and_clear", DecodedProtocol::kPinPad,
     {Rx(0, "\x1b" "A0:00\r\n"), Tx(1, "U"), Rx(2, "\x1bI03123456789012\r\n"), Tx(3, "O"), Rx(4, "\x1b" "C\r\n")},
     "0 control activate master 10 working 0\n1 device refused (55)\n"
     "2 control request PIN block, one entry, PIN length given <12 account characters>\n3 device abort\n"
     "4 control clear\n"},
    {"pad_reply_aborted_inside_and_cut_short", DecodedProtocol::kPinPad,
     {Rx(0, "\x1b" "F01\r\n"), Tx(1, "\x02" "1012O"), Rx(2, "\x1b" "F01\r\n"), Tx(3, "\x02" "101234"), Rx(4, "\x1b" "C\r\n")},
     "0 control fetch PIN, entry 0 mode 1\n1 device incomplete reply frame <4 characters>\n1 device abort\n"
     "2 control fetch PIN, entry 0 mode 1\n3 device incomplete reply frame <6 characters>\n4 control clear\n"},
    {"pad_reply_whose_length_field_disagrees", DecodedProtocol::kPinPad,
     {Rx(0, "\x1b" "F01\r\n"), Tx(1, "\x02" "1012345678901234\x03")},
     "0 control fetch PIN, entry 0 mode 1\n1 device reply frame <14 characters>, length field disagrees\n"},
    {"pad_reply_without_a_length_field", DecodedProtocol::kPinPad,
     {Rx(0, "\x1b" "F01\r\n"), Tx(1, "\x02" "xy12\x03"), Rx(2, "\x1b" "F01\r\n"), Tx(3, "\x02\x03")},
     "0 control fetch PIN, entry 0 mode 1\n1 device reply frame <4 characters>, no length field\n"
     "2 control fetch PIN, entry 0 mode 1\n3 device reply frame <0 characters>, no length field\n"},
    // A plain entry is one line that says how it ended: no key, no count, whatever comes first.
    {"pad_plain_entry_escape_form", DecodedProtocol::kPinPad,
     {Rx(0, "\x1bI"), Tx(10, "12"), Tx(11, ",3#4\r"), Rx(20, "\x1bR")},
     "0 control open PIN entry (ESC I)\n0 device PIN entry ended by the enter key\n20 control close PIN entry (ESC R)\n"},
    {"pad_plain_entry_byte_form", DecodedProtocol::kPinPad, {Rx(0, "\x85"), Tx(1, "9\x03"), Rx(2, "\x87")},
     "0 control open PIN entry, byte form 2, second entry (85)\n0 device PIN entry ended by the enter key\n"
     "2 control close PIN entry, byte form 2 (87)\n"},
    {"pad_plain_entry_after_stx", DecodedProtocol::kPinPad,
     {Rx(0, "\x1bI"), Tx(1, "\x02" "12"), Tx(2, "34\x03"), Rx(3, "\x1bR")},
     "0 control open PIN entry (ESC I)\n0 device PIN entry ended by the enter key\n3 control close PIN entry (ESC R)\n"},
    {"pad_plain_entry_cancelled", DecodedProtocol::kPinPad,
     {Rx(0, "\x82"), Tx(1, "\x02\xaa" "5O\r"), Rx(2, "\x83")},
     "0 control open PIN entry, byte form (82)\n0 device PIN entry cancelled (abort)\n"
     "2 control close PIN entry, byte form (83)\n"},
    {"pad_plain_entry_without_enter", DecodedProtocol::kPinPad, {Rx(0, "\x1b" "E"), Tx(1, "\x02" "1212")},
     "0 control open PIN entry, second entry (ESC E)\n0 device PIN entry ended without the enter key\n"},
    {"pad_frames_not_understood_show_no_arguments", DecodedProtocol::kPinPad,
     {Rx(0, "\x1bS0103123\r\n"), Rx(1, "\x1bM01" + std::string(32, 'x') + "\r\n"), Rx(1, "\x1bZ9876\r\n"), Rx(2, "\x1bM01"), Tx(3, "\xaa"), Rx(4, "12\x1bR\r\n")},
     "0 control malformed command S <7 characters>\n1 control malformed command M <34 characters>\n1 control unknown command <5 characters>\n"
     "2 control incomplete command M <2 characters>\n3 device acknowledge\n4 control <2 other bytes>\n"
     "4 control reset\n"},
    {"reader_read_both_tracks", DecodedProtocol::kCardReader,
     {Rx(0, "\x1bM\x1b" "B]"), Tx(300, "xy;1234=56?;99"), Tx(301, "0?\x1c")},
     "0 control character mode M\n0 control read tracks 2 and 3\n"
     "300 device track reply <2 characters> ; <7 characters> ? ; <3 characters> ? FS\n"},
    {"reader_single_tracks_and_read_error", DecodedProtocol::kCardReader,
     {Rx(0, "\x1bO\x1b]"), Tx(1, ";123?\x1c"), Rx(2, "\x1bO\x1bT]"), Tx(3, "\x1b" "E\x1c"), Rx(4, "\x1bj"),
      Tx(5, "\x1bq")},
     "0 control character mode O\n0 control read track 2\n1 device track reply ; <3 characters> ? FS\n"
     "2 control character mode O\n2 control read track 3\n3 device track reply ESC <1 character> FS\n"
     "4 control status request\n5 device status: failed (ESC q)\n"},
    {"reader_write_status_and_reset", DecodedProtocol::kCardReader,
     {Rx(0, "\x1bM\x1bt"), Rx(1, "6200112233"), Rx(2, "A"), Rx(3, "9962"), Rx(4, "\x1d\x1b\\\x1bj"), Tx(500, "\x1bp"),
      Rx(501, "\x1b" "0")},
     "0 control character mode M\n0 control write track 2 <10 characters>, track 3 <4 characters>\n"
     "4 control status request\n500 device status: done (ESC p)\n501 control reset\n"},
    {"reader_write_of_track_3_alone", DecodedProtocol::kCardReader, {Rx(0, "\x1btA4455\x1d\x1b\\")},
     "0 control write track 2 <0 characters>, track 3 <4 characters>\n"},
    {"reader_port_switch_and_raw_text", DecodedProtocol::kCardReader, {Rx(0, "\x1b%BHello"), Rx(1, "\x1b%Z\x1bj")},
     "0 control select auxiliary port B\n0 control <8 other bytes>\n1 control status request\n"},
    {"reader_write_cut_short", DecodedProtocol::kCardReader, {Rx(0, "\x1btA4455"), Tx(1, ";12")},
     "0 control incomplete write <5 characters>\n1 device incomplete reply ; <2 characters>\n"},
    {"bytes_by_count_and_the_hang_up", DecodedProtocol::kBytes,
     {Rx(0, "\x1b%A"), Tx(2, "OK"), {7, LineEventKind::kHangUp, {}}},
     "0 control <3 other bytes>\n2 device <2 other bytes>\n7 hangup\n"},
    // Injected faults stand where they happened; a babbling device is told by its byte count.
    {"pad_silence_as_scripted", DecodedProtocol::kPinPad, {Rx(5, "\x1bR\r\n"), Fault(5, "silence as scripted")},
     "5 control reset\n5 fault silence as scripted\n"},
    {"babble_by_its_length", DecodedProtocol::kPinPad,
     {Rx(0, "\x1bR\r\n"), Fault(0, "babble"), Tx(1, std::string(64, '\x55')), Tx(11, std::string(64, '\x02')),
      {20, LineEventKind::kHangUp, {}}},
     "0 control reset\n0 fault babble\n1 device babble, 128 bytes\n20 hangup\n"},
};

// Names each instance after its case, so that a failure or a test filter shows the case and not an
// index.
INSTANTIATE_TEST_SUITE_P(Protocols, DecodedTranscriptTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the formatter directly, because Decoded cuts off the first line and marks the run as
// succeeded. What passed before the failure must still be listed after the reason.
TEST(DecodedTranscriptResultTest, FailedRunGivesItsReasonFirst) {
  // The inner braces build the event list, the outer ones the transcript that holds it.
  const RunResult result{.succeeded = false, .reason = "the run was stopped", .transcript = {{Rx(3, "\x1bR\r\n")}}};
  EXPECT_EQ(FormatDecodedTranscript(result, DecodedProtocol::kPinPad),
            "result failed\nreason the run was stopped\n3 control reset\n");
}

TEST(DecodedTranscriptResultTest, ProtocolIsTheScenarioModels) {
  // The argument after the model's name must not keep the model from being recognised.
  EXPECT_EQ(ProtocolOf(ParseScenario("model pinpad typing=10")), DecodedProtocol::kPinPad);
  // The model counts even when it is not the first step.
  EXPECT_EQ(ProtocolOf(ParseScenario("delay 5; model cardreader")), DecodedProtocol::kCardReader);
  // A model that is neither pad nor reader falls back to byte counts.
  EXPECT_EQ(ProtocolOf(ParseScenario("model echo")), DecodedProtocol::kBytes);
  // These are the bytes of a pad reset, ESC R CR LF, and its acknowledgement; without a model step
  // they are still only counted, as the protocol is not guessed from the bytes.
  EXPECT_EQ(ProtocolOf(ParseScenario("expect 1B 52 0D 0A; send AA")), DecodedProtocol::kBytes);
}

// Every form in which a secret could leak: its characters, its bytes in hexadecimal with and
// without blanks, and its bytes as the pad's nibble characters.
std::vector<std::string> Forms(const std::string& secret) {
  // Unsigned bytes, so that the shift below gives 0 to 15 whatever the character.
  const std::vector<uint8_t> bytes(secret.begin(), secret.end());
  std::string hex = FormatHexBytes(bytes);
  std::string packed;
  std::string nibbles;
  for (const char c : hex) {
    if (c != ' ') packed += c;
  }
  // Each half byte becomes one character from '0' to '?': '=' is 0x3D, whose halves 3 and 13 give
  // "3=". The result differs from the packed hexadecimal only where a half is above 9.
  for (const uint8_t byte : bytes) {
    nibbles += static_cast<char>('0' + (byte >> 4));
    nibbles += static_cast<char>('0' + (byte & 0x0F));
  }
  return {secret, hex, packed, nibbles};
}

// Secrets pass in well-formed frames and in broken ones, since a decoder that printed whatever it
// could not parse would leak in the latter.
TEST(DecodedTranscriptSecretsTest, NoKeyPinBlockAccountOrTrackSurvives) {
  // Nibble characters of keys, the account field, a PIN typed key by key, the reply's block,
  // and tracks read and written.
  const std::string workingKey = "6;1<3>5;7=9?0248";
  // Sent together with the new key as one run of 32 characters, but searched for separately, so
  // that a leak of either one alone is found.
  const std::string currentKey = "545644584=4;3031";
  const std::string newKey = "5>4=3<2;1:098?7>";
  const std::string tripleKey(48, '?');
  const std::string account = "987654321098";
  const std::string pin = "4711";
  // Its 16 characters agree with the "10" sent before it, which makes the reply at 4 a proper
  // frame; the one at 10 lacks the closing 0x03.
  const std::string block = "3=1:7<9?2>0;5=6?";
  // 16 digits, '=' and 7 more digits make the 24 characters that the last check looks for.
  const std::string track2 = "6200112233445566=2612101";
  const std::string track3 = "996200112233445566=1111111111111";
  const std::string pad = Decoded(
      DecodedProtocol::kPinPad,
      {Rx(0, "\x1bM01" + currentKey + newKey + "\r\n"), Rx(1, "\x1bS0102" + workingKey + "\r\n"),
       Rx(2, "\x1bS0302" + tripleKey + "\r\n"), Rx(3, "\x1bI13" + account + "\r\n"), Tx(4, "\x02" "10" + block + "\x03"),
       Rx(5, "\x1bS01"), Tx(6, "\xaa"), Rx(7, workingKey.substr(0, 9) + "\r\n"), Rx(8, "\x1bI"), Tx(9, pin + "\r"),
       Tx(10, "\x02" "10" + block)});
  // First a finished write and a finished reply, the reply split between its two tracks. Then a
  // write without its end and track characters without a leading ';', where the decoder has no
  // complete frame to go by.
  const std::string reader = Decoded(DecodedProtocol::kCardReader,
                                     {Rx(0, "\x1bt" + track2 + "A" + track3 + "\x1d\x1b\\"), Tx(1, ";" + track2 + "?+"),
                                      Tx(2, track3 + "?\x1c"), Rx(3, "\x1bt" + track2), Tx(4, track3)});
  // Looks for each secret in both texts, whichever device it passed through.
  for (const std::string& secret : {workingKey, currentKey, newKey, tripleKey, account, block, track2, track3}) {
    for (const std::string& form : Forms(secret)) {
      EXPECT_EQ(pad.find(form), std::string::npos) << form << " in\n" << pad;
      EXPECT_EQ(reader.find(form), std::string::npos) << form << " in\n" << reader;
    }
  }
  // A PIN is short enough to occur by chance in numbers: look for its digits as the decoder
  // would write keys, one after another.
  EXPECT_EQ(pad.find(pin), std::string::npos) << pad;
  // An empty text would hold no secret either, so the placeholders must be present for the
  // searches above to mean anything.
  EXPECT_NE(pad.find("<16 key characters>"), std::string::npos) << pad;
  EXPECT_NE(reader.find("<24 characters>"), std::string::npos) << reader;
}

}  // namespace
}  // namespace torvadex::sim
