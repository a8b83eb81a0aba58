#include "control/pad_control.h"

// The object's site, which tells the site lock the page that hosts the object.
namespace torvadex {

HRESULT PadControl::SetSite(IUnknown* site) {
  siteLock_.SetSite(site);
  return S_OK;
}

HRESULT PadControl::GetSite(REFIID iid, void** site) { return siteLock_.GetSite(iid, site); }

core::Permission PadControl::MethodPermitted(short comPort) const { return siteLock_.PermitsMethod(safetyOptions_, comPort); }

}  // namespace torvadex
