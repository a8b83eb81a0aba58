#include "cardreader/card_reader_port.h"
#include "core/method_frame.h"
#include "core/pad_object.h"
#include "pinpad/pin_pad_port.h"

// The eight methods, each bound to its device operation through the common frame.
namespace torvadex::core {

MethodOutcome PadObject::ReadwebPin(const std::stop_token& stop) {
  constexpr size_t kPinArea = PinPadPort::kPinTextBytes;
  MethodFrame frame(*this, kNoTexts, std::array{Delivery{Text::cPwdData, kPinArea, Number::iPwdDataLen}});
  return frame.Run<PinPadPort>(__func__, stop, [&](PinPadPort& pad) {
    return pad.ReadPin(frame.Keys(), frame.Number(Number::iEncryptType), frame.Number(Number::iBp_K_1200),
                       frame.Number(Number::iPadTimes), frame.Number(Number::iDesPinLength),
                       frame.Area<kPinArea>(0), frame.PortName(), frame.Number(Number::iBaudRate),
                       frame.Number(Number::iTimeOut));
  });
}

MethodOutcome PadObject::SelBpPort(const std::stop_token& stop) {
  MethodFrame frame(*this);
  return frame.Run<CardReaderPort>(__func__, stop, [&](CardReaderPort& reader) {
    return reader.SelectBpPort(frame.Number(Number::iBpPort), frame.PortName());
  });
}

MethodOutcome PadObject::ReadWebMsr(const std::stop_token& stop) {
  MethodFrame frame(*this, kNoTexts,
                    std::array{Delivery{Text::cTrack2Data, kTrackAreaSize}, Delivery{Text::cTrack3Data, kTrackAreaSize}});
  return frame.Run<CardReaderPort>(__func__, stop, [&](CardReaderPort& reader) {
    return reader.ReadTracks(frame.Number(Number::iTracknum), frame.Number(Number::iIbmCharacter),
                             frame.Area<kTrackAreaSize>(0), frame.Area<kTrackAreaSize>(1), frame.PortName(),
                             frame.Number(Number::iTimeOut));
  });
}

MethodOutcome PadObject::WriteWebMsr(const std::stop_token& stop) {
  MethodFrame frame(*this, std::array{Text::cInput2Data, Text::cInput3Data});
  return frame.Run<CardReaderPort>(__func__, stop, [&](CardReaderPort& reader) {
    return reader.WriteTracks(frame.Number(Number::iIbmCharacter), frame.Input(0), frame.Input(1), frame.PortName(),
                              frame.Number(Number::iTimeOut));
  });
}

MethodOutcome PadObject::SendComData(const std::stop_token& stop) {
  MethodFrame frame(*this, std::array{Text::cComData});
  return frame.Run<CardReaderPort>(__func__, stop, [&](CardReaderPort& reader) {
    return reader.SendRaw(frame.Input(0), frame.PortName(), frame.Number(Number::iBaudRate));
  });
}

MethodOutcome PadObject::DownMKey(const std::stop_token& stop) {
  MethodFrame frame(*this, std::array{Text::cMkey});
  return frame.Run<PinPadPort>(__func__, stop, [&](PinPadPort& pad) {
    return pad.DownloadMasterKey(frame.Keys(), frame.Number(Number::iDesType), frame.Number(Number::iMkeyId),
                                 frame.Input(0), frame.PortName(), frame.Number(Number::iBaudRate),
                                 frame.Number(Number::iTimeOut));
  });
}

MethodOutcome PadObject::Ansi98webGetDesKey(const std::stop_token& stop) {
  constexpr size_t kBlockArea = PinPadPort::kPinBlockTextBytes;
  MethodFrame frame(*this, std::array{Text::cWorkKey, Text::cAccount},
                    std::array{Delivery{Text::cEncryPtedPin, kBlockArea}});
  return frame.Run<PinPadPort>(__func__, stop, [&](PinPadPort& pad) {
    return pad.GetEncryptedPinBlock(frame.Number(Number::iDesType), frame.Number(Number::iPadTimes),
                                    frame.Number(Number::iDesPinLength), frame.Number(Number::iMkeyId),
                                    frame.Number(Number::iWkeyId), frame.Input(0), frame.Input(1),
                                    frame.Area<kBlockArea>(0), frame.PortName(), frame.Number(Number::iBaudRate),
                                    frame.Number(Number::iTimeOut));
  });
}

MethodOutcome PadObject::ResetPinPad(const std::stop_token& stop) {
  MethodFrame frame(*this);
  return frame.Run<PinPadPort>(__func__, stop, [&](PinPadPort& pad) {
    return pad.ResetPinPad(frame.PortName(), frame.Number(Number::iBaudRate), frame.Number(Number::iTimeOut));
  });
}

}  // namespace torvadex::core
