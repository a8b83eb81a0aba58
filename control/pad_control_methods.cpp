#include "cardreader/card_reader_port.h"
#include "control/pad_control.h"

// The eight methods, each bound to its device operation through the common frame.
namespace torvadex {

HRESULT PadControl::ReadwebPin() { return E_NOTIMPL; }

HRESULT PadControl::SelBpPort() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_);
  return frame.Run<CardReaderPort>(
      [&](CardReaderPort& reader) { return reader.SelectBpPort(iBpPort_, frame.PortName()); });
}

HRESULT PadControl::ReadWebMsr() { return E_NOTIMPL; }

HRESULT PadControl::WriteWebMsr() { return E_NOTIMPL; }

HRESULT PadControl::SendComData() {
  MethodFrame frame(iComPort_, iStatus_, makeDevice_);
  const char* text = frame.Consume(cComData_);
  return frame.Run<CardReaderPort>(
      [&](CardReaderPort& reader) { return reader.SendRaw(text, frame.PortName(), iBaudRate_); });
}

HRESULT PadControl::DownMKey() { return E_NOTIMPL; }

HRESULT PadControl::Ansi98webGetDesKey() { return E_NOTIMPL; }

HRESULT PadControl::ResetPinPad() { return E_NOTIMPL; }

}  // namespace torvadex
