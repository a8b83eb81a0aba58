#include "control/pad_control.h"

#include <memory>
#include <new>
#include <utility>

#include "control/ansi_text.h"
#include "sitelock/win32_site_policy_registry.h"
#include "win/com_ptr.h"

namespace torvadex {

PadControl::PadControl(CreationKey, IUnknown* outer, core::SerialDeviceFactory makeDevice, const KeyStore& keys)
    : siteLock_(ReadSitePolicy()),
      core_(std::move(makeDevice), keys, [this](int16_t comPort) { return MethodPermitted(comPort); }, AnsiCodec()),
      outer_(outer) {}

HRESULT PadControl::CreateInstance(IUnknown* outer, REFIID iid, void** result,
                                   core::SerialDeviceFactory makeDevice, const KeyStore& keys) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  std::unique_ptr<PadControl> created;
  try {
    created = std::make_unique<PadControl>(CreationKey{}, outer, std::move(makeDevice), keys);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // From here the reference count owns the object: the guard reference keeps it alive through
  // the query, and dropping it destroys the object when the query failed.
  PadControl* object = created.release();
  object->inner_.AddRef();
  const HRESULT answered = outer != nullptr ? object->inner_.QueryInterface(iid, result)
                                            : object->QueryInterface(iid, result);
  object->inner_.Release();
  return answered;
}

HRESULT PadControl::OwnInterface(REFIID iid, void** result) {
  *result = nullptr;
  IUnknown* entry = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_Ivadex)) {
    // IUnknown is a base of all four interfaces; going through Ivadex each time gives the one
    // pointer that COM identity needs.
    entry = static_cast<Ivadex*>(this);
  } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
    entry = static_cast<ISupportErrorInfo*>(this);
  } else if (IsEqualIID(iid, IID_IObjectSafety)) {
    entry = static_cast<IObjectSafety*>(this);
  } else if (IsEqualIID(iid, IID_IObjectWithSite) && siteLock_.NeedsSite()) {
    entry = static_cast<IObjectWithSite*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // This is the virtual AddRef, so in an aggregate the reference is counted on the outer object.
  entry->AddRef();
  *result = entry;
  return S_OK;
}

ULONG PadControl::AddOwnReference() { return static_cast<ULONG>(++references_); }

ULONG PadControl::ReleaseOwnReference() {
  const LONG left = --references_;
  // Only the thread whose decrement gave 0 gets here. The return below uses the local copy, since
  // the members are gone by then.
  if (left == 0) std::unique_ptr<PadControl> destroyed(this);
  return static_cast<ULONG>(left);
}

// Aggregated, the outer object alone says what the aggregate is: answering from the own list
// after it refused would make QueryInterface asymmetric and bypass an interface it hides.
HRESULT PadControl::QueryInterface(REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  if (outer_ != nullptr) return outer_->QueryInterface(iid, result);
  return OwnInterface(iid, result);
}

ULONG PadControl::AddRef() { return outer_ != nullptr ? outer_->AddRef() : AddOwnReference(); }

ULONG PadControl::Release() { return outer_ != nullptr ? outer_->Release() : ReleaseOwnReference(); }

HRESULT PadControl::InnerUnknown::QueryInterface(REFIID iid, void** result) {
  if (result == nullptr) return E_POINTER;
  if (!IsEqualIID(iid, IID_IUnknown)) return owner_.OwnInterface(iid, result);
  // The IUnknown from OwnInterface would forward to the outer object; this one counts on the
  // object itself.
  owner_.AddOwnReference();
  *result = static_cast<IUnknown*>(this);
  return S_OK;
}

ULONG PadControl::InnerUnknown::AddRef() { return owner_.AddOwnReference(); }

// The last release destroys the owner and this member with it, so nothing here may be touched
// afterwards.
ULONG PadControl::InnerUnknown::Release() { return owner_.ReleaseOwnReference(); }

}  // namespace torvadex
