/*
 * Runs the device operations behind the control's methods. Apart from ReadwebPin, each method
 * builds a MethodFrame from the port number, the status field, makeDevice_ and the permission,
 * gets its text buffers from the frame, and gives Run a callback that passes the current property
 * values to the card reader or PIN pad port.
 */
#include "cardreader/card_reader_port.h"
#include "control/pad_control.h"
#include "pinpad/pin_pad_port.h"

// The eight methods, each bound to its device operation through the common frame.
namespace torvadex {

// No frame is built here, so iStatus_ keeps the value it had before the call.
HRESULT PadControl::ReadwebPin() { return E_NOTIMPL; }

HRESULT PadControl::SelBpPort() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
  // The callback captures the frame by reference, so it may run only while this method is active.
  return frame.Run<CardReaderPort>(
      [&](CardReaderPort& reader) { return reader.SelectBpPort(iBpPort_, frame.PortName()); });
}

HRESULT PadControl::ReadWebMsr() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
  // Both areas are requested before Run because the callback uses the pointers. Each TrackArea
  // states the size asked of Deliver, so the two must change together.
  char* track2 = frame.Deliver(cTrack2Data_, kTrackAreaSize);
  char* track3 = frame.Deliver(cTrack3Data_, kTrackAreaSize);
  return frame.Run<CardReaderPort>([&](CardReaderPort& reader) {
    return reader.ReadTracks(iTracknum_, iIbmCharacter_, TrackArea(track2, kTrackAreaSize),
                             TrackArea(track3, kTrackAreaSize), frame.PortName(), iTimeOut_);
  });
}

HRESULT PadControl::WriteWebMsr() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
  // The properties hold wide characters and WriteTracks takes char text, so it gets what Consume
  // returns, as bare pointers without a length.
  const char* track2 = frame.Consume(cInput2Data_);
  const char* track3 = frame.Consume(cInput3Data_);
  return frame.Run<CardReaderPort>([&](CardReaderPort& reader) {
    return reader.WriteTracks(iIbmCharacter_, track2, track3, frame.PortName(), iTimeOut_);
  });
}

HRESULT PadControl::SendComData() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
  const char* text = frame.Consume(cComData_);
  return frame.Run<CardReaderPort>(
      [&](CardReaderPort& reader) { return reader.SendRaw(text, frame.PortName(), iBaudRate_); });
}

HRESULT PadControl::DownMKey() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
  const char* key = frame.Consume(cMkey_);
  return frame.Run<PinPadPort>([&](PinPadPort& pad) {
    return pad.DownloadMasterKey(iDesType_, iMkeyId_, key, frame.PortName(), iBaudRate_, iTimeOut_);
  });
}

HRESULT PadControl::Ansi98webGetDesKey() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
  const char* workKey = frame.Consume(cWorkKey_);
  const char* account = frame.Consume(cAccount_);
  // A span of fixed extent requires its count to equal that extent, so the buffer, the count and
  // the type share one constant.
  char* pinBlock = frame.Deliver(cEncryPtedPin_, PinPadPort::kPinBlockTextBytes);
  return frame.Run<PinPadPort>([&](PinPadPort& pad) {
    return pad.GetEncryptedPinBlock(iDesType_, iPadTimes_, iDesPinLength_, iMkeyId_, iWkeyId_, workKey, account,
                                    std::span<char, PinPadPort::kPinBlockTextBytes>(
                                        pinBlock, PinPadPort::kPinBlockTextBytes),
                                    frame.PortName(), iBaudRate_, iTimeOut_);
  });
}

HRESULT PadControl::ResetPinPad() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_, MethodPermitted());
  return frame.Run<PinPadPort>(
      [&](PinPadPort& pad) { return pad.ResetPinPad(frame.PortName(), iBaudRate_, iTimeOut_); });
}

}  // namespace torvadex
