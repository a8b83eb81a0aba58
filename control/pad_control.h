#pragma once

#include <windows.h>
#include <oaidl.h>
#include <objsafe.h>
#include <ocidl.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "control/method_frame.h"
#include "control/module_lock_unit.h"
#include "control/site_lock.h"
#include "control/text_property.h"
#include "serial/serial_device.h"
#include "torvadex_h.h"

namespace torvadex {

// The component's one automation object (coclass vadex): a store of 26 properties and eight
// methods, each method one synchronous exchange with a serial device. It can live alone or as
// the inner part of an aggregate; each live object holds one unit of the module's lock count.
// Free-threaded clients may call one object from several threads at once: every property
// access and each method's reading of its inputs and publishing of its results take the
// object's property lock, which is never held while a device is waited for.
class PadControl final : public Ivadex, public ISupportErrorInfo, public IObjectSafety, public IObjectWithSite {
 public:
  // Without outer: a plain object asked for iid. With outer: an aggregated object whose inner
  // IUnknown is handed out (iid must be IUnknown, else CLASS_E_NOAGGREGATION). On failure the
  // object is gone again and *result is null. The device factory is the seam tests replace.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result,
                                SerialDeviceFactory makeDevice = MakeSystemSerialDevice);

  PadControl(const PadControl&) = delete;
  PadControl& operator=(const PadControl&) = delete;

  // IUnknown of the four entry points: delegates to the outer object when aggregated.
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

  // IObjectWithSite: the site tells the site lock which page hosts the object.
  HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
  HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** site) override;

  // Ivadex: each property's get and put bound to its field, and the eight methods, in the
  // interface's order. Gets give E_POINTER for a null out-pointer; puts check no range.
#define TORVADEX_NUMBER_PROPERTY(name)                                                            \
  HRESULT STDMETHODCALLTYPE get_##name(short* pVal) override { return GetNumber(name##_, pVal); } \
  HRESULT STDMETHODCALLTYPE put_##name(short newVal) override { return PutNumber(name##_, newVal); }
#define TORVADEX_TEXT_PROPERTY(name)                                                            \
  HRESULT STDMETHODCALLTYPE get_##name(BSTR* pVal) override { return GetText(name##_, pVal); } \
  HRESULT STDMETHODCALLTYPE put_##name(BSTR newVal) override { return PutText(name##_, newVal); }
  TORVADEX_NUMBER_PROPERTY(iBaudRate)
  TORVADEX_NUMBER_PROPERTY(iBpPort)
  TORVADEX_NUMBER_PROPERTY(iEncryptType)
  TORVADEX_NUMBER_PROPERTY(iPwdDataLen)
  TORVADEX_TEXT_PROPERTY(cPwdData)
  HRESULT STDMETHODCALLTYPE ReadwebPin() override;
  TORVADEX_NUMBER_PROPERTY(iPadTimes)
  TORVADEX_TEXT_PROPERTY(cComPort)
  HRESULT STDMETHODCALLTYPE SelBpPort() override;
  TORVADEX_NUMBER_PROPERTY(iComPort)
  TORVADEX_NUMBER_PROPERTY(iTracknum)
  TORVADEX_NUMBER_PROPERTY(iIbmCharacter)
  TORVADEX_TEXT_PROPERTY(cTrack2Data)
  TORVADEX_TEXT_PROPERTY(cTrack3Data)
  HRESULT STDMETHODCALLTYPE ReadWebMsr() override;
  HRESULT STDMETHODCALLTYPE WriteWebMsr() override;
  TORVADEX_NUMBER_PROPERTY(iStatus)
  TORVADEX_NUMBER_PROPERTY(iDesPinLength)
  TORVADEX_TEXT_PROPERTY(cInput2Data)
  TORVADEX_TEXT_PROPERTY(cInput3Data)
  TORVADEX_TEXT_PROPERTY(cComData)
  HRESULT STDMETHODCALLTYPE SendComData() override;
  TORVADEX_NUMBER_PROPERTY(iBp_K_1200)
  TORVADEX_NUMBER_PROPERTY(iTimeOut)
  TORVADEX_NUMBER_PROPERTY(iDesType)
  TORVADEX_NUMBER_PROPERTY(iMkeyId)
  TORVADEX_TEXT_PROPERTY(cMkey)
  HRESULT STDMETHODCALLTYPE DownMKey() override;
  TORVADEX_NUMBER_PROPERTY(iWkeyId)
  TORVADEX_TEXT_PROPERTY(cWorkKey)
  TORVADEX_TEXT_PROPERTY(cAccount)
  TORVADEX_TEXT_PROPERTY(cEncryPtedPin)
  HRESULT STDMETHODCALLTYPE Ansi98webGetDesKey() override;
  HRESULT STDMETHODCALLTYPE ResetPinPad() override;
#undef TORVADEX_NUMBER_PROPERTY
#undef TORVADEX_TEXT_PROPERTY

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

  HRESULT GetNumber(const short& field, short* result) {
    if (result == nullptr) return E_POINTER;
    const std::lock_guard lock(properties_);
    *result = field;
    return S_OK;
  }
  HRESULT PutNumber(short& field, short value) {
    const std::lock_guard lock(properties_);
    field = value;
    return S_OK;
  }
  HRESULT GetText(const TextProperty& field, BSTR* result) {
    const std::lock_guard lock(properties_);
    return field.Get(result);
  }
  HRESULT PutText(TextProperty& field, const OLECHAR* text) {
    const std::lock_guard lock(properties_);
    return field.Put(text);
  }

  // What each method's frame works on.
  MethodContext Context() {
    return {properties_, iComPort_, iStatus_, makeDevice_, [this](short port) { return MethodPermitted(port); }};
  }

  // Whether the site lock lets a method run now on COM port comPort.
  bool MethodPermitted(short comPort) const;

  // The object's own interface list: a new reference, or E_NOINTERFACE and null.
  HRESULT OwnInterface(REFIID iid, void** result);
  ULONG AddOwnReference();
  ULONG ReleaseOwnReference();

  // Identity. The lock unit comes first so that it is let go last, after every text field.
  std::atomic<DWORD> safetyOptions_{0};  // set by the host's thread, read by every method's
  SiteLock siteLock_;
  std::atomic<LONG> references_{0};
  ModuleLockUnit moduleLock_;

  // Guards every property field below.
  std::mutex properties_;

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
  // 0 reads tracks 2 and 3 in one swipe (every value but 2 and 3 does): the read a counter
  // script most often wants, and the one that loses nothing when a script forgets to choose.
  short iTracknum_ = 0;
  // 0 selects character mode M, as every value but 1 does: the reader's ordinary mode, so only
  // a script that wants mode O has to say so.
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
