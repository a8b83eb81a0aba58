#pragma once

#include <windows.h>
#include <oaidl.h>
#include <objsafe.h>
#include <ocidl.h>

#include <atomic>
#include <memory>

#include "control/module_lock_unit.h"
#include "control/site_lock.h"
#include "core/pad_object.h"
#include "keys/build_key_store.h"
#include "serial/serial_device.h"
#include "torvadex_h.h"

namespace torvadex {

struct DirectProperty;

// The component's one automation object (coclass vadex): the COM face of the portable object,
// whose 26 properties, eight methods and iReason it serves through Ivadex, with identity, aggregation,
// safety options and the site lock's gate around it, and texts turned between automation
// strings and the object's own form at its edge. It can live alone or as the inner part of an
// aggregate; each live object holds one unit of the module's lock count. Free-threaded clients
// may call one object from several threads at once: the portable object has a lock of its own.
class PadControl final : public Ivadex, public ISupportErrorInfo, public IObjectSafety, public IObjectWithSite {
 public:
  // Without outer: a plain object asked for iid. With outer: an aggregated object whose inner
  // IUnknown is handed out (iid must be IUnknown, else CLASS_E_NOAGGREGATION). On failure the
  // object is gone again and *result is null. The device factory and the key store (which must
  // outlive the object) are the seams tests replace.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result,
                                core::SerialDeviceFactory makeDevice = MakeSystemSerialDevice,
                                const KeyStore& keys = BuildKeyStore());

  PadControl(const PadControl&) = delete;
  PadControl& operator=(const PadControl&) = delete;

  // IUnknown of the four entry points: delegates to the outer object when aggregated.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch: names and calls through the type library, except the plain puts and gets of the
  // properties (control/property_call.h), which reach the members directly.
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

  // Ivadex: each property's get and put bound to the portable object's member of its name, and
  // the eight methods, in the interface's order. Gets give E_POINTER for a null out-pointer;
  // puts check no range.
#define TORVADEX_NUMBER_PROPERTY(name)                                                                          \
  HRESULT STDMETHODCALLTYPE get_##name(short* pVal) override { return GetNumber(core::Number::name, pVal); } \
  HRESULT STDMETHODCALLTYPE put_##name(short newVal) override { return PutNumber(core::Number::name, newVal); }
#define TORVADEX_TEXT_PROPERTY(name)                                                                          \
  HRESULT STDMETHODCALLTYPE get_##name(BSTR* pVal) override { return GetText(core::Text::name, pVal); } \
  HRESULT STDMETHODCALLTYPE put_##name(BSTR newVal) override { return PutText(core::Text::name, newVal); }
#define TORVADEX_METHOD(name) \
  HRESULT STDMETHODCALLTYPE name() override { return CallMethod(core::Method::name); }
  TORVADEX_NUMBER_PROPERTY(iBaudRate)
  TORVADEX_NUMBER_PROPERTY(iBpPort)
  TORVADEX_NUMBER_PROPERTY(iEncryptType)
  TORVADEX_NUMBER_PROPERTY(iPwdDataLen)
  TORVADEX_TEXT_PROPERTY(cPwdData)
  TORVADEX_METHOD(ReadwebPin)
  TORVADEX_NUMBER_PROPERTY(iPadTimes)
  TORVADEX_TEXT_PROPERTY(cComPort)
  TORVADEX_METHOD(SelBpPort)
  TORVADEX_NUMBER_PROPERTY(iComPort)
  TORVADEX_NUMBER_PROPERTY(iTracknum)
  TORVADEX_NUMBER_PROPERTY(iIbmCharacter)
  TORVADEX_TEXT_PROPERTY(cTrack2Data)
  TORVADEX_TEXT_PROPERTY(cTrack3Data)
  TORVADEX_METHOD(ReadWebMsr)
  TORVADEX_METHOD(WriteWebMsr)
  TORVADEX_NUMBER_PROPERTY(iStatus)
  TORVADEX_NUMBER_PROPERTY(iDesPinLength)
  TORVADEX_TEXT_PROPERTY(cInput2Data)
  TORVADEX_TEXT_PROPERTY(cInput3Data)
  TORVADEX_TEXT_PROPERTY(cComData)
  TORVADEX_METHOD(SendComData)
  TORVADEX_NUMBER_PROPERTY(iBp_K_1200)
  TORVADEX_NUMBER_PROPERTY(iTimeOut)
  TORVADEX_NUMBER_PROPERTY(iDesType)
  TORVADEX_NUMBER_PROPERTY(iMkeyId)
  TORVADEX_TEXT_PROPERTY(cMkey)
  TORVADEX_METHOD(DownMKey)
  TORVADEX_NUMBER_PROPERTY(iWkeyId)
  TORVADEX_TEXT_PROPERTY(cWorkKey)
  TORVADEX_TEXT_PROPERTY(cAccount)
  TORVADEX_TEXT_PROPERTY(cEncryPtedPin)
  TORVADEX_METHOD(Ansi98webGetDesKey)
  TORVADEX_METHOD(ResetPinPad)
  HRESULT STDMETHODCALLTYPE get_iReason(short* pVal) override;
#undef TORVADEX_NUMBER_PROPERTY
#undef TORVADEX_TEXT_PROPERTY
#undef TORVADEX_METHOD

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
  PadControl(CreationKey, IUnknown* outer, core::SerialDeviceFactory makeDevice, const KeyStore& keys);

 private:
  ~PadControl() = default;
  friend struct std::default_delete<PadControl>;

  HRESULT GetNumber(core::Number number, short* result) const {
    if (result == nullptr) return E_POINTER;
    *result = core_.Get(number);
    return S_OK;
  }
  HRESULT PutNumber(core::Number number, short value) {
    core_.Put(number, value);
    return S_OK;
  }
  // S_OK with a new copy (null when memory ran out); E_POINTER for a null out-pointer.
  HRESULT GetText(core::Text text, BSTR* result) const;
  // Keeps the string's characters; a null string, or no memory for the copy, leaves the property
  // empty (S_OK). A string that holds a NUL is refused with E_INVALIDARG and the property keeps
  // its value: a device gets a zero-terminated text, which would silently end there.
  HRESULT PutText(core::Text text, BSTR value);
  // S_OK, also when the call failed or was refused (iStatus tells); E_OUTOFMEMORY when the
  // call could not be prepared.
  HRESULT CallMethod(core::Method method);

  // A plain get into result (nothing without one), as the type library's get gives it.
  void GetDirectly(const DirectProperty& property, VARIANT* result) const;
  // A plain put; false, with nothing changed, when the value is left to the type library.
  bool PutDirectly(const DirectProperty& property, const VARIANT& value);

  // Whether the site lock lets a method run now on COM port comPort.
  core::Permission MethodPermitted(short comPort) const;

  // The object's own interface list: a new reference, or E_NOINTERFACE and null.
  HRESULT OwnInterface(REFIID iid, void** result);
  ULONG AddOwnReference();
  ULONG ReleaseOwnReference();

  // Identity. The lock unit comes first so that it is let go last, after every text field.
  std::atomic<DWORD> safetyOptions_{0};  // set by the host's thread, read by every method's
  SiteLock siteLock_;
  std::atomic<LONG> references_{0};
  ModuleLockUnit moduleLock_;

  // The properties and methods; declared after the lock unit, so they go before it.
  core::PadObject core_;

  // Aggregation.
  InnerUnknown inner_{*this};
  IUnknown* const outer_;  // the controlling outer object, or null when not aggregated
};

}  // namespace torvadex
