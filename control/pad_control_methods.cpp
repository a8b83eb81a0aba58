#include "cardreader/card_reader_port.h"
#include "control/pad_control.h"
#include "pinpad/pin_pad_port.h"

// The eight methods, each bound to its device operation through the common frame: inputs are
// read through the frame while it holds the property lock, and the operation sees only them.
namespace torvadex {

HRESULT PadControl::ReadwebPin() {
  MethodFrame frame(Context());
  const short mode = frame.Read(iEncryptType_);
  const short commandForm = frame.Read(iBp_K_1200_);
  const short entries = frame.Read(iPadTimes_);
  const short pinLength = frame.Read(iDesPinLength_);
  const short baudRate = frame.Read(iBaudRate_);
  const short timeOut = frame.Read(iTimeOut_);
  char* pin = frame.Deliver(cPwdData_, PinPadPort::kPinTextBytes, &iPwdDataLen_);
  const char* port = frame.PortName();
  return frame.Run<PinPadPort>([=](PinPadPort& pad) {
    return pad.ReadPin(mode, commandForm, entries, pinLength, PinPadPort::PinText(pin, PinPadPort::kPinTextBytes),
                       port, baudRate, timeOut);
  });
}

HRESULT PadControl::SelBpPort() {
  MethodFrame frame(Context());
  const short bpPort = frame.Read(iBpPort_);
  const char* port = frame.PortName();
  return frame.Run<CardReaderPort>([=](CardReaderPort& reader) { return reader.SelectBpPort(bpPort, port); });
}

HRESULT PadControl::ReadWebMsr() {
  MethodFrame frame(Context());
  const short tracks = frame.Read(iTracknum_);
  const short mode = frame.Read(iIbmCharacter_);
  const short timeOut = frame.Read(iTimeOut_);
  char* track2 = frame.Deliver(cTrack2Data_, kTrackAreaSize);
  char* track3 = frame.Deliver(cTrack3Data_, kTrackAreaSize);
  const char* port = frame.PortName();
  return frame.Run<CardReaderPort>([=](CardReaderPort& reader) {
    return reader.ReadTracks(tracks, mode, TrackArea(track2, kTrackAreaSize), TrackArea(track3, kTrackAreaSize),
                             port, timeOut);
  });
}

HRESULT PadControl::WriteWebMsr() {
  MethodFrame frame(Context());
  const short mode = frame.Read(iIbmCharacter_);
  const short timeOut = frame.Read(iTimeOut_);
  const char* track2 = frame.Consume(cInput2Data_);
  const char* track3 = frame.Consume(cInput3Data_);
  const char* port = frame.PortName();
  return frame.Run<CardReaderPort>(
      [=](CardReaderPort& reader) { return reader.WriteTracks(mode, track2, track3, port, timeOut); });
}

HRESULT PadControl::SendComData() {
  MethodFrame frame(Context());
  const short baudRate = frame.Read(iBaudRate_);
  const char* text = frame.Consume(cComData_);
  const char* port = frame.PortName();
  return frame.Run<CardReaderPort>([=](CardReaderPort& reader) { return reader.SendRaw(text, port, baudRate); });
}

HRESULT PadControl::DownMKey() {
  MethodFrame frame(Context());
  const short desType = frame.Read(iDesType_);
  const short keyId = frame.Read(iMkeyId_);
  const short baudRate = frame.Read(iBaudRate_);
  const short timeOut = frame.Read(iTimeOut_);
  const char* key = frame.Consume(cMkey_);
  const char* port = frame.PortName();
  return frame.Run<PinPadPort>(
      [=](PinPadPort& pad) { return pad.DownloadMasterKey(desType, keyId, key, port, baudRate, timeOut); });
}

HRESULT PadControl::Ansi98webGetDesKey() {
  MethodFrame frame(Context());
  const short desType = frame.Read(iDesType_);
  const short entries = frame.Read(iPadTimes_);
  const short pinLength = frame.Read(iDesPinLength_);
  const short masterKeyId = frame.Read(iMkeyId_);
  const short workKeyId = frame.Read(iWkeyId_);
  const short baudRate = frame.Read(iBaudRate_);
  const short timeOut = frame.Read(iTimeOut_);
  const char* workKey = frame.Consume(cWorkKey_);
  const char* account = frame.Consume(cAccount_);
  char* pinBlock = frame.Deliver(cEncryPtedPin_, PinPadPort::kPinBlockTextBytes);
  const char* port = frame.PortName();
  return frame.Run<PinPadPort>([=](PinPadPort& pad) {
    return pad.GetEncryptedPinBlock(desType, entries, pinLength, masterKeyId, workKeyId, workKey, account,
                                    std::span<char, PinPadPort::kPinBlockTextBytes>(
                                        pinBlock, PinPadPort::kPinBlockTextBytes),
                                    port, baudRate, timeOut);
  });
}

HRESULT PadControl::ResetPinPad() {
  MethodFrame frame(Context());
  const short baudRate = frame.Read(iBaudRate_);
  const short timeOut = frame.Read(iTimeOut_);
  const char* port = frame.PortName();
  return frame.Run<PinPadPort>([=](PinPadPort& pad) { return pad.ResetPinPad(port, baudRate, timeOut); });
}

}  // namespace torvadex
