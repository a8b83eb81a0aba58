/*
 * Drives the control's methods end to end: a test sets properties, scripts the port's answers,
 * calls a method through the function table, then checks the recorded writes and the properties. A
 * call returns S_OK even when its exchange fails, so the outcome is read from iStatus instead. The
 * port records writes for the whole test and answers are tied to a write's zero-based position in
 * that record, so a test making several calls has to count from the writes already made. Methods
 * empty their input texts, so these have to be set again before each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/control/control_test_support.h"
#include "tests/support/device_answers.h"

// The methods bound so far, through the Ivadex table against a scripted port: what reaches the
// device object (port name, baud rate, bytes) and what the properties read afterwards.
namespace torvadex::testing {
namespace {

// The iEncryptType value whose session entry Prepare can script. Mode 3 also uses a session key
// but sends seven frames up to "F" instead of five, so its tests script their own answers.
constexpr short kSingleDesSession = 1;

// Prepare only fills inputs and queues answers; the test makes the call itself. Anything that
// changes the exchange, such as iEncryptType, has to be set before Prepare runs.
class MethodTest : public ScriptedControlTest {
 protected:
  // Each method gets what it needs to succeed against the scripted port: a text to send or to
  // write, and the reader's answer to the write that asks for it.
  void Prepare(const MethodMember& method) {
    // Positions count from here. If an earlier call left one write (position 0), ReadWebMsr's mode
    // command becomes write 1 and its read request write 2, which is where writesSoFar + 1 puts
    // the card answer.
    const size_t writesSoFar = port_.Writes().size();
    if (method.call == &Ivadex::SendComData) WriteText(control_.get(), &Ivadex::put_cComData, L"xyz");
    if (method.call == &Ivadex::ReadWebMsr) port_.AnswerWrite(writesSoFar + 1, kCardAnswer);
    // One text is enough here. A second text adds a write before ESC j, which would move the
    // answer from offset 4 to offset 5.
    if (method.call == &Ivadex::WriteWebMsr) {
      WriteText(control_.get(), &Ivadex::put_cInput2Data, L"6222");
      port_.AnswerWrite(writesSoFar + 4, kCardWritten);  // after mode, ESC t, text, end of data, ESC j
    }
    if (method.call == &Ivadex::ResetPinPad) port_.AnswerWrite(writesSoFar, kPadAck);
    // The two kinds of entry differ in the number of frames and in the answers they wait for, so
    // the current property decides which script is queued.
    if (method.call == &Ivadex::ReadwebPin) {
      if (ReadNumber(control_.get(), &Ivadex::get_iEncryptType) == kSingleDesSession) {
        for (size_t frame = 0; frame < 4; ++frame) port_.AnswerWrite(writesSoFar + frame, kPadAck);  // R, S, A, N
        port_.AnswerWrite(writesSoFar + 4, kPadEmptyReply);                                          // F
      } else {
        port_.AnswerWrite(writesSoFar, kPlainKeys);  // plain entry
      }
    }
    if (method.call == &Ivadex::DownMKey) {
      WriteText(control_.get(), &Ivadex::put_cMkey, L"0123456789ABCDEF");
      for (size_t frame = 0; frame < 3; ++frame) port_.AnswerWrite(writesSoFar + frame, kPadAck);  // R, V2, M
    }
    if (method.call == &Ivadex::Ansi98webGetDesKey) {
      WriteText(control_.get(), &Ivadex::put_cWorkKey, L"0123456789ABCDEF");
      // Seventeen digits, longer than the twelve the request carries, so a test can see which part
      // of the account is taken.
      WriteText(control_.get(), &Ivadex::put_cAccount, L"43219876543210987");
      for (size_t frame = 0; frame < 4; ++frame) port_.AnswerWrite(writesSoFar + frame, kPadAck);  // V2, S, A, N
      port_.AnswerWrite(writesSoFar + 4, kPadPinBlock);                                            // I
    }
  }
  short Status() { return ReadNumber(control_.get(), &Ivadex::get_iStatus); }
};

// The port number is a signed short and goes into the name in decimal without a range check: -1
// gives "COM-1" and -32768 gives "COM-32768".
TEST_F(MethodTest, PortNameIsComWithTheSignedPortNumber) {
  const struct {
    short comPort;
    const char* name;
  } cases[] = {{1, "COM1"},   {12, "COM12"},         {0, "COM0"},
               {-1, "COM-1"}, {-32768, "COM-32768"}, {32767, "COM32767"}};
  for (const MethodMember& method : kMethodMembers) {
    for (const auto& c : cases) {
      ASSERT_EQ(control_->put_iComPort(c.comPort), S_OK);
      // Needed on each pass because the previous call consumed the texts. WriteWebMsr without a
      // text doesn't open the port at all, so there would be no new name to check.
      Prepare(method);
      ASSERT_EQ((control_.get()->*method.call)(), S_OK) << method.name;
      EXPECT_EQ(port_.OpenedName(), c.name) << method.name;
    }
  }
}

// Only iComPort chooses the port. The text property is set to a different port, so using it by
// mistake would show up as COM3 instead of COM7.
TEST_F(MethodTest, ComPortTextPlaysNoPart) {
  WriteText(control_.get(), &Ivadex::put_cComPort, L"COM3");
  ASSERT_EQ(control_->put_iComPort(7), S_OK);
  for (const MethodMember& method : kMethodMembers) {
    Prepare(method);
    ASSERT_EQ((control_.get()->*method.call)(), S_OK) << method.name;
    EXPECT_EQ(port_.OpenedName(), "COM7") << method.name;
  }
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComPort), L"COM3");
}

TEST_F(MethodTest, EachCallHasItsOwnDeviceAndClosesThePort) {
  for (const MethodMember& method : kMethodMembers) {
    // The counter runs over the whole test, so each method is measured by its own increase, which
    // must be exactly one.
    const int before = devicesMade_;
    Prepare(method);
    ASSERT_EQ((control_.get()->*method.call)(), S_OK) << method.name;
    EXPECT_EQ(devicesMade_, before + 1) << method.name;
    EXPECT_FALSE(port_.IsOpen()) << method.name;
  }
}

TEST_F(MethodTest, SelBpPortSendsTheSwitchCommandAtTheReaderRate) {
  // Values 1 to 4 select the switch letters A, B, C and K; values outside that range fall back to
  // A, as 0, 5 and -1 show.
  const struct {
    short bpPort;
    const char* command;
  } cases[] = {{1, "\x1b%A"}, {2, "\x1b%B"}, {3, "\x1b%C"}, {4, "\x1b%K"},
               {0, "\x1b%A"}, {5, "\x1b%A"}, {-1, "\x1b%A"}};
  // A rate other than 9600, so that the 9600 checked below can only be the method's own fixed rate
  // and not the property.
  ASSERT_EQ(control_->put_iBaudRate(1200), S_OK);
  for (const auto& c : cases) {
    ASSERT_EQ(control_->put_iBpPort(c.bpPort), S_OK);
    ASSERT_EQ(control_->SelBpPort(), S_OK);
    EXPECT_EQ(port_.Writes().back(), B(c.command)) << "iBpPort " << c.bpPort;
    EXPECT_EQ(port_.OpenedBaud(), 9600) << "iBpPort " << c.bpPort;
    EXPECT_EQ(Status(), core::kStatusOk) << "iBpPort " << c.bpPort;
  }
}

TEST_F(MethodTest, SendComDataSendsTheTextAtTheBaudRate) {
  // The property is 16 bits wide, so 32767 is the highest rate it can hold, and -1 has to arrive
  // as -1 rather than 65535.
  for (const short baud : {short{9600}, short{1200}, short{19200}, short{32767}, short{-1}}) {
    ASSERT_EQ(control_->put_iBaudRate(baud), S_OK);
    WriteText(control_.get(), &Ivadex::put_cComData, L"AT+1\r");
    ASSERT_EQ(control_->SendComData(), S_OK);
    EXPECT_EQ(port_.OpenedBaud(), baud) << "a 16-bit rate reaches the link sign-extended";
    EXPECT_EQ(port_.Writes().back(), B("AT+1\r"));
    EXPECT_EQ(Status(), core::kStatusOk);
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"");
  }
}

TEST_F(MethodTest, SendComDataSendsTheAnsiFormOfTheText) {
  // The conversion uses the system's ANSI code page, so the expected bytes hold only where that
  // page is 1252.
  if (GetACP() != 1252) GTEST_SKIP() << "expectations are for ANSI code page 1252, not " << GetACP();
  // In the euro case the literal is split so that the digit 5 isn't read as part of the hex escape
  // before it.
  const struct {
    std::wstring text;
    const char* bytes;
  } cases[] = {
      {L"caf\u00e9", "caf\xe9"},
      {L"\u20ac5", "\x80" "5"},
      {L"A\u4e2dB", "A?B"},  // the code page's default character for what it lacks
  };
  for (const auto& c : cases) {
    WriteText(control_.get(), &Ivadex::put_cComData, c.text);
    ASSERT_EQ(control_->SendComData(), S_OK);
    EXPECT_EQ(port_.Writes().back(), B(c.bytes));
  }
}

TEST_F(MethodTest, SendComDataSendsAMegabyteWhole) {
  std::wstring text(1 << 20, L'A');
  // Cycles through the 75 characters from '0' to 'z', all ASCII, so each becomes one byte. As 75
  // doesn't divide any power of two, a block of such a size that was lost, repeated or swapped
  // would change the text.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(L'0' + i % 75);
  WriteText(control_.get(), &Ivadex::put_cComData, text);
  ASSERT_EQ(control_->SendComData(), S_OK);
  // The whole text has to go out in a single write; the check also guards the index on the next
  // line.
  ASSERT_EQ(port_.Writes().size(), 1u);
  EXPECT_EQ(port_.Writes()[0], B(std::string(text.begin(), text.end())));
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"");
}

// The text is consumed whatever happens; a second call without a new text sends nothing and
// fails, but still opens and purges the port.
TEST_F(MethodTest, SendComDataConsumesTheTextOnEveryOutcome) {
  WriteText(control_.get(), &Ivadex::put_cComData, L"first");
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"");

  // The first call emptied cComData, so this one has nothing to send. The open count rises to 2
  // while the number of writes stays at 1.
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_EQ(Status(), core::kStatusFailed);
  EXPECT_EQ(port_.OpenCount(), 2);
  EXPECT_EQ(port_.Writes().size(), 1u);

  // Only two of the five bytes of "short" are accepted, and a partly accepted write counts as a
  // failure.
  port_.AcceptOnlyPerWrite(2);
  WriteText(control_.get(), &Ivadex::put_cComData, L"short");
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_EQ(Status(), core::kStatusFailed);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"");
}

// Every answer the method needs is scripted, so the short writes alone make it fail: the same
// call succeeds first with whole writes. Each method has a port of its own, where no answer of
// another method's run is left waiting.
class ShortWriteTest : public MethodTest, public ::testing::WithParamInterface<MethodMember> {};

TEST_P(ShortWriteTest, FailsOnAShortWriteAlone) {
  const MethodMember& method = GetParam();
  // Plain entry's one-byte commands can't go out short, and it weighs no write: the session
  // entry's frames stand for ReadwebPin here.
  ASSERT_EQ(control_->put_iEncryptType(kSingleDesSession), S_OK);
  Prepare(method);
  ASSERT_EQ((control_.get()->*method.call)(), S_OK);
  // Stops the test here if the script is incomplete; otherwise the failure below could come from a
  // missing answer instead of the short write.
  ASSERT_EQ(Status(), core::kStatusOk) << "the script must be enough for a success";

  port_.AcceptOnlyPerWrite(2);  // each method has a longer write
  // The first run used up its texts and answers, so both are set again, now counted from the
  // writes that run made.
  Prepare(method);
  ASSERT_EQ((control_.get()->*method.call)(), S_OK);
  EXPECT_EQ(Status(), core::kStatusFailed);
}

// The method name becomes the suffix of the test name, so a failure shows directly which method it
// concerns.
INSTANTIATE_TEST_SUITE_P(EachMethod, ShortWriteTest, ::testing::ValuesIn(kMethodMembers),
                         [](const ::testing::TestParamInfo<MethodMember>& info) { return info.param.name; });

// A client's own write of iStatus lasts only until the next method.
TEST_F(MethodTest, NextMethodOverwritesAClientStatus) {
  for (const MethodMember& method : kMethodMembers) {
    // Set again before each method, so that the status read afterwards can't be left over from the
    // method before.
    ASSERT_EQ(control_->put_iStatus(99), S_OK);
    Prepare(method);
    ASSERT_EQ((control_.get()->*method.call)(), S_OK) << method.name;
    EXPECT_EQ(Status(), core::kStatusOk) << method.name;
  }
  // From here on no open succeeds, which makes the same methods fail although Prepare still gives
  // them all they need.
  port_.RefuseOpen();
  for (const MethodMember& method : kMethodMembers) {
    ASSERT_EQ(control_->put_iStatus(0), S_OK);
    Prepare(method);
    ASSERT_EQ((control_.get()->*method.call)(), S_OK) << method.name;
    EXPECT_EQ(Status(), core::kStatusFailed) << method.name;
  }
}

TEST_F(MethodTest, FailedMethodLeavesResultsAndConsumesItsText) {
  // Result properties are filled with known values first, so a failing method that stored or
  // cleared any of them would be noticed.
  WriteText(control_.get(), &Ivadex::put_cPwdData, L"1234");
  ASSERT_EQ(control_->put_iPwdDataLen(4), S_OK);
  WriteText(control_.get(), &Ivadex::put_cTrack2Data, L"6222=2512");
  WriteText(control_.get(), &Ivadex::put_cTrack3Data, L"996222=00");
  WriteText(control_.get(), &Ivadex::put_cEncryPtedPin, L"0123456789ABCDEF");
  port_.RefuseOpen();
  for (const MethodMember& method : kMethodMembers) {
    // Fills only the inputs of this method; those of the earlier ones were emptied by their own
    // calls. That is why all five inputs below must read empty after each pass.
    Prepare(method);
    ASSERT_EQ((control_.get()->*method.call)(), S_OK) << method.name;
    EXPECT_EQ(Status(), core::kStatusFailed) << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cPwdData), L"1234") << method.name;
    EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iPwdDataLen), 4) << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cTrack2Data), L"6222=2512") << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cTrack3Data), L"996222=00") << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cEncryPtedPin), L"0123456789ABCDEF") << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"") << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cInput2Data), L"") << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cMkey), L"") << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cWorkKey), L"") << method.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cAccount), L"") << method.name;
  }
  // Holds for all the calls together: with the port refused, no byte went out.
  EXPECT_TRUE(port_.Writes().empty());
}

TEST_F(MethodTest, ReadWebMsrDeliversBothTracksAtTheReaderRate) {
  ASSERT_EQ(control_->put_iBaudRate(1200), S_OK);
  // The mode command is write 0 and the read request write 1, so the card data answers the second
  // write.
  port_.AnswerWrite(1, kCardAnswer);
  ASSERT_EQ(control_->ReadWebMsr(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(port_.OpenedBaud(), 9600);
  // The initial iIbmCharacter and iTracknum select mode M and the two-track read.
  EXPECT_EQ(port_.Sent(), B("\x1bM\x1b" "B]"));
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cTrack2Data), L"1234");
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cTrack3Data), L"=59");
}

TEST_F(MethodTest, ReadWebMsrReplacesBothTracksEvenWhenOneIsNotDelivered) {
  WriteText(control_.get(), &Ivadex::put_cTrack3Data, L"old track 3");
  // Asks for track 2 alone, which changes the read command from ESC B ] to ESC ], while
  // iIbmCharacter 1 changes the mode letter from M to O.
  ASSERT_EQ(control_->put_iTracknum(2), S_OK);
  ASSERT_EQ(control_->put_iIbmCharacter(1), S_OK);
  port_.AnswerWrite(1, kCardAnswer);
  ASSERT_EQ(control_->ReadWebMsr(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(port_.Sent(), B("\x1bO\x1b]"));
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cTrack2Data), L"1234");
  // The old text gives way to an empty one, so a new track 2 is not left paired with track 3 of an
  // earlier card.
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cTrack3Data), L"");
}

TEST_F(MethodTest, WriteWebMsrSendsBothTextsAndConsumesThem) {
  WriteText(control_.get(), &Ivadex::put_cInput2Data, L"6222=25");
  WriteText(control_.get(), &Ivadex::put_cInput3Data, L"99=01");
  // With two texts ESC j is the sixth write, position 5, one later than in Prepare's script with a
  // single text.
  port_.AnswerWrite(5, kCardWritten);
  ASSERT_EQ(control_->WriteWebMsr(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(port_.Sent(), B("\x1bM\x1bt6222=25A99=01\x1d\x1b\\\x1bj\x1b" "0"));
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cInput2Data), L"");
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cInput3Data), L"");
}

TEST_F(MethodTest, PinPadMethodsOpenThePortAtTheBaudRate) {
  // These four take their rate from iBaudRate, unlike the card reader methods and SelBpPort, which
  // open the port at 9600.
  const MethodMember padMethods[] = {{"ReadwebPin", &Ivadex::ReadwebPin},
                                    {"DownMKey", &Ivadex::DownMKey},
                                    {"Ansi98webGetDesKey", &Ivadex::Ansi98webGetDesKey},
                                    {"ResetPinPad", &Ivadex::ResetPinPad}};
  ASSERT_EQ(control_->put_iBaudRate(1200), S_OK);
  for (const MethodMember& method : padMethods) {
    Prepare(method);
    ASSERT_EQ((control_.get()->*method.call)(), S_OK) << method.name;
    EXPECT_EQ(Status(), core::kStatusOk) << method.name;
    EXPECT_EQ(port_.OpenedBaud(), 1200) << method.name;
  }
}

TEST_F(MethodTest, Ansi98webGetDesKeyDeliversTheBlockAndConsumesKeyAndAccount) {
  // Prepare looks only at the method pointer; the name is just a label.
  Prepare({"Ansi98webGetDesKey", &Ivadex::Ansi98webGetDesKey});
  ASSERT_EQ(control_->Ansi98webGetDesKey(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cEncryPtedPin), L"0123456789ABCDEF");
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cWorkKey), L"");
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cAccount), L"");
  // The request carries the twelve digits before the account's check digit.
  ASSERT_EQ(port_.Writes().size(), 5u);
  // From 43219876543210987 the last digit, 7, is dropped and the twelve before it, 987654321098,
  // are sent; the leading 4321 is left out.
  EXPECT_EQ(port_.Writes()[4], B("\x1bI03987654321098\r\n"));
}

TEST_F(MethodTest, ReadwebPinDeliversThePinAndItsLength) {
  // iEncryptType still has its initial value, so this is plain entry and the keys answer the first
  // write.
  Prepare({"ReadwebPin", &Ivadex::ReadwebPin});
  ASSERT_EQ(control_->ReadwebPin(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cPwdData), L"3456");
  EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iPwdDataLen), 4);
  EXPECT_EQ(port_.Writes(), (std::vector<Bytes>{B("\x82"), B("\x83")}));

  // CR first: an empty PIN replaces the earlier one.
  port_.AnswerWrite(port_.Writes().size(), B("\r"));
  ASSERT_EQ(control_->ReadwebPin(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cPwdData), L"");
  EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iPwdDataLen), 0);
}

// The entry's properties reach the pad: mode 2 in the ESC form with the second opening command.
TEST_F(MethodTest, ReadwebPinTakesModeFormAndEntryCount) {
  ASSERT_EQ(control_->put_iEncryptType(2), S_OK);
  ASSERT_EQ(control_->put_iBp_K_1200(1), S_OK);
  ASSERT_EQ(control_->put_iPadTimes(2), S_OK);
  // Nine digits are the longest PIN accepted, here ended by the byte 0x03 instead of a carriage
  // return. Ten digits in the same mode fail.
  port_.AnswerWrite(0, B("987654321\x03"));
  ASSERT_EQ(control_->ReadwebPin(), S_OK);
  EXPECT_EQ(Status(), core::kStatusOk);
  EXPECT_EQ(port_.Writes(), (std::vector<Bytes>{B("\x1b" "E"), B("\x1b" "R")}));
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cPwdData), L"987654321");
  EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iPwdDataLen), 9);
}

TEST_F(MethodTest, ReadwebPinFailureKeepsTheEarlierPin) {
  // Set once before the loop: each case has to leave the PIN and its length alone for the next one
  // to find them.
  WriteText(control_.get(), &Ivadex::put_cPwdData, L"2468");
  ASSERT_EQ(control_->put_iPwdDataLen(4), S_OK);
  const struct {
    const char* name;
    short encryptType;
    Bytes answer;
  } cases[] = {
      {"abort", 0, B("12O")},
      {"a PIN longer than nine digits", 2, B("1234567890\r")},
      {"silence", 0, {}},
      {"session key entry, no reply to F", 1, kPadAck},
      {"triple-DES session key entry, reset unanswered", 3, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(control_->put_iEncryptType(c.encryptType), S_OK);
    // Tied to the next write, since the port's record still holds the writes of the earlier cases.
    port_.AnswerWrite(port_.Writes().size(), c.answer);
    ASSERT_EQ(control_->ReadwebPin(), S_OK);
    EXPECT_EQ(Status(), core::kStatusFailed) << c.name;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cPwdData), L"2468") << c.name;
    EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iPwdDataLen), 4) << c.name;
    EXPECT_FALSE(port_.IsOpen()) << c.name;
  }
}

TEST_F(MethodTest, ReadwebPinOfAnotherModeOpensNothingAndEmptiesThePin) {
  for (const short encryptType : {short{4}, short{-1}}) {
    WriteText(control_.get(), &Ivadex::put_cPwdData, L"1357");
    ASSERT_EQ(control_->put_iPwdDataLen(4), S_OK);
    // Starts from failed, so the success read below must have been stored by the call: an
    // unsupported mode counts as a success with an empty PIN of length 0.
    ASSERT_EQ(control_->put_iStatus(core::kStatusFailed), S_OK);
    ASSERT_EQ(control_->put_iEncryptType(encryptType), S_OK);
    ASSERT_EQ(control_->ReadwebPin(), S_OK);
    EXPECT_EQ(Status(), core::kStatusOk) << encryptType;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cPwdData), L"") << encryptType;
    EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iPwdDataLen), 0) << encryptType;
  }
  EXPECT_EQ(port_.OpenCount(), 0);
}

// Session-key entry under the system's random source: the PIN length reaches "N", and a reply
// of length 0 is an empty PIN.
TEST_F(MethodTest, ReadwebPinUnderASessionKey) {
  // For mode 1, "N" is frame 3 and "F" frame 4; for mode 3 they are frames 5 and 6, as its opening
  // takes two frames more.
  const struct {
    short encryptType;
    size_t frames;  // up to and including "F"
    size_t lengthFrame;
  } cases[] = {{1, 5, 3}, {3, 7, 5}};
  for (const auto& c : cases) {
    // The first pass makes six writes, so in the second one this is 6, "N" is write 11 and "F"
    // write 12.
    const size_t first = port_.Writes().size();
    // Acknowledges the frames before "F" only; "F" itself gets the reply with the PIN length.
    for (size_t i = 0; i + 1 < c.frames; ++i) port_.AnswerWrite(first + i, kPadAck);
    port_.AnswerWrite(first + c.frames - 1, B("\x02" "00" "\x03"));
    WriteText(control_.get(), &Ivadex::put_cPwdData, L"1357");
    ASSERT_EQ(control_->put_iEncryptType(c.encryptType), S_OK);
    ASSERT_EQ(control_->put_iDesPinLength(4), S_OK);
    ASSERT_EQ(control_->ReadwebPin(), S_OK);
    EXPECT_EQ(Status(), core::kStatusOk) << c.encryptType;
    EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cPwdData), L"") << c.encryptType;
    // One write more than the frames up to "F", for the closing "C": six in mode 1 and eight in
    // mode 3.
    ASSERT_EQ(port_.Writes().size(), first + c.frames + 1) << c.encryptType;
    // iDesPinLength is sent as two digits, so 4 becomes "04".
    EXPECT_EQ(port_.Writes()[first + c.lengthFrame], B("\x1bN04\r\n")) << c.encryptType;
    EXPECT_EQ(port_.Writes().back(), B("\x1b" "C\r\n")) << c.encryptType;
  }
}

// With both input texts empty the method fails before opening the port, whereas SendComData
// without a text still opens it.
TEST_F(MethodTest, WriteWebMsrWithoutTextsLeavesThePortAlone) {
  ASSERT_EQ(control_->WriteWebMsr(), S_OK);
  EXPECT_EQ(Status(), core::kStatusFailed);
  EXPECT_EQ(port_.OpenCount(), 0);
}

}  // namespace
}  // namespace torvadex::testing
