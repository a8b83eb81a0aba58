#include "control/site_lock.h"

#include <objsafe.h>

#include "control/address_origin.h"
#include "control/document_address.h"

namespace torvadex {

void SiteLock::SetSite(IUnknown* site) {
  if (site != nullptr) site->AddRef();
  site_ = ComPtr<IUnknown>(site);
}

HRESULT SiteLock::GetSite(REFIID iid, void** result) const {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(iid, result);
}

bool SiteLock::PermitsCaller(DWORD safetyOptions) const {
  const bool untrustedCaller = (safetyOptions & INTERFACESAFE_FOR_UNTRUSTED_CALLER) != 0;
  if (!policy_.allowedSites || !untrustedCaller) return true;
  const UniqueBstr address = DocumentAddress(site_.get());
  return policy_.PermitsCaller(untrustedCaller, OriginOfAddress(address.get()));
}

bool SiteLock::PermitsMethod(DWORD safetyOptions, short comPort) const {
  return policy_.PermitsComPort(comPort) && PermitsCaller(safetyOptions);
}

bool SiteLock::RefusesSitedPage(DWORD safetyOptions) const { return site_ && !PermitsCaller(safetyOptions); }

}  // namespace torvadex
