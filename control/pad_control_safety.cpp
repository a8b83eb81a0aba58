#include "control/pad_control.h"
#include "win/com_ptr.h"

// Error information and scripting safety. The object never sets error information, and it is
// safe for scripting only: it can't be initialised from stored data, having no persistence.
namespace torvadex {
namespace {

constexpr DWORD kSupportedSafety = INTERFACESAFE_FOR_UNTRUSTED_CALLER;

}  // namespace

HRESULT PadControl::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID_Ivadex) ? S_OK : S_FALSE;
}

HRESULT PadControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (supported == nullptr || enabled == nullptr) return E_POINTER;
  ComPtr<IUnknown> answered;
  const HRESULT found = OwnInterface(iid, answered.put_void());
  if (FAILED(found)) {
    *supported = 0;
    *enabled = 0;
    return found;
  }
  *supported = kSupportedSafety;
  *enabled = safetyOptions_;
  return S_OK;
}

HRESULT PadControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  ComPtr<IUnknown> answered;
  if (FAILED(OwnInterface(iid, answered.put_void()))) return E_NOINTERFACE;
  if ((mask & ~kSupportedSafety) != 0) return E_FAIL;
  DWORD options = safetyOptions_.load();
  while (!safetyOptions_.compare_exchange_weak(options, (options & ~mask) | (enabled & mask))) {
  }
  // The options stay set either way: a host that scripts the control regardless still finds
  // every method refused.
  return siteLock_.RefusesSitedPage(safetyOptions_.load()) ? E_FAIL : S_OK;
}

}  // namespace torvadex
