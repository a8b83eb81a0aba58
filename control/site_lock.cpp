#include "control/site_lock.h"

#include <objsafe.h>

#include "control/document_address.h"

namespace torvadex {

void SiteLock::SetSite(IUnknown* site) {
  if (site != nullptr) site->AddRef();
  ComPtr<IUnknown> replaced(site);
  {
    const std::lock_guard guard(siteGuard_);
    std::swap(site_, replaced);
  }
  // The old site is let go outside the lock: its release may run the host's code.
}

ComPtr<IUnknown> SiteLock::Site() const {
  const std::lock_guard guard(siteGuard_);
  if (site_) site_->AddRef();
  return ComPtr<IUnknown>(site_.get());
}

HRESULT SiteLock::GetSite(REFIID iid, void** result) const {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  const ComPtr<IUnknown> site = Site();
  if (!site) return E_FAIL;
  return site->QueryInterface(iid, result);
}

std::optional<PageOrigin> SiteLock::PageOfSite() const {
  const ComPtr<IUnknown> site = Site();
  const UniqueBstr address = DocumentAddress(site.get());
  return addresses_.OriginOf(address.get());
}

bool SiteLock::PermitsCaller(DWORD safetyOptions) const {
  const bool untrustedCaller = (safetyOptions & INTERFACESAFE_FOR_UNTRUSTED_CALLER) != 0;
  if (!policy_.allowedSites || !untrustedCaller) return true;
  return policy_.PermitsCaller(untrustedCaller, PageOfSite());
}

core::Permission SiteLock::PermitsMethod(DWORD safetyOptions, short comPort) const {
  if (!policy_.PermitsComPort(comPort)) return core::Permission::Refused(policy_.ComPortRefusal(comPort));
  if (!PermitsCaller(safetyOptions)) return core::Permission::Refused(policy_.CallerRefusal(PageOfSite()));
  return true;
}

bool SiteLock::RefusesSitedPage(DWORD safetyOptions) const {
  return static_cast<bool>(Site()) && !PermitsCaller(safetyOptions);
}

}  // namespace torvadex
