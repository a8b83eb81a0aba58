/*
 * Backs the control's property calls with its fields. Numbers pass through GetNumber and
 * PutNumber, texts through the Get and Put of the field itself. A put just stores: the methods
 * read the same fields when they run, so a script sets its inputs first, calls the method, and
 * then reads the outputs here.
 */
#include "control/pad_control.h"

// The property store: gets hand out copies, puts store them, and neither checks a range.
namespace torvadex {
namespace {

// The field comes in by value, so a get can't change it; a null out-pointer is the one way this
// fails.
HRESULT GetNumber(short field, short* result) {
  if (result == nullptr) return E_POINTER;
  *result = field;
  return S_OK;
}

// The reference makes the write land in the object's own field. It binds to a short alone, so a
// field widened to int would stop compiling here, while GetNumber would still accept it and narrow
// the value.
HRESULT PutNumber(short& field, short value) {
  field = value;
  return S_OK;
}

}  // namespace

// A short ends at 32767, so 19200 fits but 38400 doesn't. The methods pass the number on as
// stored.
HRESULT PadControl::get_iBaudRate(short* pVal) { return GetNumber(iBaudRate_, pVal); }
HRESULT PadControl::put_iBaudRate(short newVal) { return PutNumber(iBaudRate_, newVal); }
HRESULT PadControl::get_iBpPort(short* pVal) { return GetNumber(iBpPort_, pVal); }
HRESULT PadControl::put_iBpPort(short newVal) { return PutNumber(iBpPort_, newVal); }
HRESULT PadControl::get_iEncryptType(short* pVal) { return GetNumber(iEncryptType_, pVal); }
HRESULT PadControl::put_iEncryptType(short newVal) { return PutNumber(iEncryptType_, newVal); }
HRESULT PadControl::get_iPwdDataLen(short* pVal) { return GetNumber(iPwdDataLen_, pVal); }
HRESULT PadControl::put_iPwdDataLen(short newVal) { return PutNumber(iPwdDataLen_, newVal); }
HRESULT PadControl::get_cPwdData(BSTR* pVal) { return cPwdData_.Get(pVal); }
HRESULT PadControl::put_cPwdData(BSTR newVal) { return cPwdData_.Put(newVal); }
HRESULT PadControl::get_iPadTimes(short* pVal) { return GetNumber(iPadTimes_, pVal); }
HRESULT PadControl::put_iPadTimes(short newVal) { return PutNumber(iPadTimes_, newVal); }
HRESULT PadControl::get_cComPort(BSTR* pVal) { return cComPort_.Get(pVal); }
HRESULT PadControl::put_cComPort(BSTR newVal) { return cComPort_.Put(newVal); }
// The methods hand this number to their frame as they start, so a put between two calls counts for
// the second.
HRESULT PadControl::get_iComPort(short* pVal) { return GetNumber(iComPort_, pVal); }
HRESULT PadControl::put_iComPort(short newVal) { return PutNumber(iComPort_, newVal); }
HRESULT PadControl::get_iTracknum(short* pVal) { return GetNumber(iTracknum_, pVal); }
HRESULT PadControl::put_iTracknum(short newVal) { return PutNumber(iTracknum_, newVal); }
HRESULT PadControl::get_iIbmCharacter(short* pVal) { return GetNumber(iIbmCharacter_, pVal); }
HRESULT PadControl::put_iIbmCharacter(short newVal) { return PutNumber(iIbmCharacter_, newVal); }
// ReadWebMsr requests its output area on this property. WriteWebMsr takes its text from
// cInput2Data_ instead, so a script that copies a card has to move the text across itself; track 3
// works the same way.
HRESULT PadControl::get_cTrack2Data(BSTR* pVal) { return cTrack2Data_.Get(pVal); }
HRESULT PadControl::put_cTrack2Data(BSTR newVal) { return cTrack2Data_.Put(newVal); }
HRESULT PadControl::get_cTrack3Data(BSTR* pVal) { return cTrack3Data_.Get(pVal); }
HRESULT PadControl::put_cTrack3Data(BSTR newVal) { return cTrack3Data_.Put(newVal); }
// Each MethodFrame is given this field, so a script should read it before it calls another method.
HRESULT PadControl::get_iStatus(short* pVal) { return GetNumber(iStatus_, pVal); }
HRESULT PadControl::put_iStatus(short newVal) { return PutNumber(iStatus_, newVal); }
HRESULT PadControl::get_iDesPinLength(short* pVal) { return GetNumber(iDesPinLength_, pVal); }
HRESULT PadControl::put_iDesPinLength(short newVal) { return PutNumber(iDesPinLength_, newVal); }
HRESULT PadControl::get_cInput2Data(BSTR* pVal) { return cInput2Data_.Get(pVal); }
HRESULT PadControl::put_cInput2Data(BSTR newVal) { return cInput2Data_.Put(newVal); }
HRESULT PadControl::get_cInput3Data(BSTR* pVal) { return cInput3Data_.Get(pVal); }
HRESULT PadControl::put_cInput3Data(BSTR newVal) { return cInput3Data_.Put(newVal); }
HRESULT PadControl::get_cComData(BSTR* pVal) { return cComData_.Get(pVal); }
HRESULT PadControl::put_cComData(BSTR newVal) { return cComData_.Put(newVal); }
HRESULT PadControl::get_iBp_K_1200(short* pVal) { return GetNumber(iBp_K_1200_, pVal); }
HRESULT PadControl::put_iBp_K_1200(short newVal) { return PutNumber(iBp_K_1200_, newVal); }
// Passed on without any conversion of units; SelBpPort and SendComData don't hand it to the
// reader.
HRESULT PadControl::get_iTimeOut(short* pVal) { return GetNumber(iTimeOut_, pVal); }
HRESULT PadControl::put_iTimeOut(short newVal) { return PutNumber(iTimeOut_, newVal); }
// DownMKey and Ansi98webGetDesKey share this field and iMkeyId_, so values put for a key download
// still apply to the next PIN entry unless they are put again.
HRESULT PadControl::get_iDesType(short* pVal) { return GetNumber(iDesType_, pVal); }
HRESULT PadControl::put_iDesType(short newVal) { return PutNumber(iDesType_, newVal); }
HRESULT PadControl::get_iMkeyId(short* pVal) { return GetNumber(iMkeyId_, pVal); }
HRESULT PadControl::put_iMkeyId(short newVal) { return PutNumber(iMkeyId_, newVal); }
// The string from Get belongs to the caller, who frees it; a later put wipes and replaces the one
// held here.
HRESULT PadControl::get_cMkey(BSTR* pVal) { return cMkey_.Get(pVal); }
HRESULT PadControl::put_cMkey(BSTR newVal) { return cMkey_.Put(newVal); }
HRESULT PadControl::get_iWkeyId(short* pVal) { return GetNumber(iWkeyId_, pVal); }
HRESULT PadControl::put_iWkeyId(short newVal) { return PutNumber(iWkeyId_, newVal); }
HRESULT PadControl::get_cWorkKey(BSTR* pVal) { return cWorkKey_.Get(pVal); }
HRESULT PadControl::put_cWorkKey(BSTR newVal) { return cWorkKey_.Put(newVal); }
HRESULT PadControl::get_cAccount(BSTR* pVal) { return cAccount_.Get(pVal); }
HRESULT PadControl::put_cAccount(BSTR newVal) { return cAccount_.Put(newVal); }
// Ansi98webGetDesKey requests its PIN block buffer on this property, so read it after that call.
HRESULT PadControl::get_cEncryPtedPin(BSTR* pVal) { return cEncryPtedPin_.Get(pVal); }
HRESULT PadControl::put_cEncryPtedPin(BSTR newVal) { return cEncryPtedPin_.Put(newVal); }

}  // namespace torvadex
