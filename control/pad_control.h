#pragma once

#include <windows.h>
#include <oaidl.h>
#include <objsafe.h>

#include <atomic>
#include <memory>

#include "control/method_frame.h"
#include "control/module_lock_unit.h"
#include "control/text_property.h"
#include "serial/serial_device.h"
#include "torvadex_h.h"

namespace torvadex {

// The component's one automation object (coclass vadex): a store of 26 properties and eight
// methods, each method one synchronous exchange with a serial device. It can live alone or as
// the inner part of an aggregate; each live object holds one unit of the module's lock count.
// It takes no lock of its own: a client calls one object from one thread at a time.
class PadControl final : public Ivadex, public ISupportErrorInfo, public IObjectSafety {
 public:
  // Without outer: a plain object asked for iid. With outer: an aggregated object whose inner
  // IUnknown is handed out (iid must be IUnknown, else CLASS_E_NOAGGREGATION). On failure the
  // object is gone again and *result is null. The device factory is the seam tests replace.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result,
                                SerialDeviceFactory makeDevice = MakeSystemSerialDevice);

  PadControl(const PadControl&) = delete;
  PadControl& operator=(const PadControl&) = delete;

  // IUnknown of the three entry points: delegates to the outer object when aggregated.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch, through the type library.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // ISupportErrorInfo.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  // IObjectSafety: safe for scripting only, one option set for the whole object.
  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID iid, DWORD* supported,
                                                      DWORD* enabled) override;
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

  // Ivadex: property gets and puts, and the eight methods, in the interface's order.
  HRESULT STDMETHODCALLTYPE get_iBaudRate(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iBaudRate(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iBpPort(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iBpPort(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iEncryptType(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iEncryptType(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iPwdDataLen(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iPwdDataLen(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_cPwdData(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cPwdData(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE ReadwebPin() override;
  HRESULT STDMETHODCALLTYPE get_iPadTimes(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iPadTimes(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_cComPort(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cComPort(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE SelBpPort() override;
  HRESULT STDMETHODCALLTYPE get_iComPort(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iComPort(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iTracknum(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iTracknum(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iIbmCharacter(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iIbmCharacter(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_cTrack2Data(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cTrack2Data(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cTrack3Data(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cTrack3Data(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE ReadWebMsr() override;
  HRESULT STDMETHODCALLTYPE WriteWebMsr() override;
  HRESULT STDMETHODCALLTYPE get_iStatus(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iStatus(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iDesPinLength(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iDesPinLength(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_cInput2Data(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cInput2Data(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cInput3Data(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cInput3Data(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cComData(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cComData(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE SendComData() override;
  HRESULT STDMETHODCALLTYPE get_iBp_K_1200(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iBp_K_1200(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iTimeOut(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iTimeOut(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iDesType(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iDesType(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_iMkeyId(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iMkeyId(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_cMkey(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cMkey(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE DownMKey() override;
  HRESULT STDMETHODCALLTYPE get_iWkeyId(short* pVal) override;
  HRESULT STDMETHODCALLTYPE put_iWkeyId(short newVal) override;
  HRESULT STDMETHODCALLTYPE get_cWorkKey(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cWorkKey(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cAccount(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cAccount(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_cEncryPtedPin(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_cEncryPtedPin(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE Ansi98webGetDesKey() override;
  HRESULT STDMETHODCALLTYPE ResetPinPad() override;

 private:
  // The non-delegating IUnknown an aggregate holds: it owns the object's lifetime.
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(PadControl& owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    PadControl& owner_;
  };

  // Only CreateInstance makes objects; the rest of their life is the reference count's.
  struct CreationKey {
    explicit CreationKey() = default;
  };

 public:
  PadControl(CreationKey, IUnknown* outer, SerialDeviceFactory makeDevice);

 private:
  ~PadControl() = default;
  friend struct std::default_delete<PadControl>;

  // The object's own interface list: a new reference, or E_NOINTERFACE and null.
  HRESULT OwnInterface(REFIID iid, void** result);
  ULONG AddOwnReference();
  ULONG ReleaseOwnReference();

  // Identity. The lock unit comes first so that it is let go last, after every text field.
  DWORD safetyOptions_ = 0;
  std::atomic<LONG> references_{0};
  ModuleLockUnit moduleLock_;

  // Properties, in the interface's declared order.
  TextProperty cInput2Data_;
  TextProperty cInput3Data_;
  TextProperty cComData_;
  TextProperty cComPort_;
  TextProperty cMkey_;
  TextProperty cWorkKey_;
  TextProperty cAccount_;
  TextProperty cEncryPtedPin_;
  short iPadTimes_ = 1;
  TextProperty cPwdData_;
  short iPwdDataLen_ = 0;
  short iEncryptType_ = 0;
  short iStatus_ = STATUS_OK;
  short iTimeOut_ = 5;
  short iBpPort_ = 1;
  short iBp_K_1200_ = 0;
  short iComPort_ = 1;
  // Two-track read (tracks 2 and 3): what a counter script almost always asks for, and the
  // command that reads the most of a card when a script forgets to choose.
  short iTracknum_ = 0;
  // Character mode M, the reader's ordinary mode for bank cards.
  short iIbmCharacter_ = 0;
  short iDesPinLength_ = 6;
  short iDesType_ = 1;
  short iMkeyId_ = 0;
  short iWkeyId_ = 0;
  TextProperty cTrack2Data_;
  TextProperty cTrack3Data_;
  short iBaudRate_ = 9600;

  // Aggregation and the device seam.
  InnerUnknown inner_{*this};
  IUnknown* const outer_;  // the controlling outer object, or null when not aggregated
  const SerialDeviceFactory makeDevice_;
};

}  // namespace torvadex
