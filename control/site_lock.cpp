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

core::Permission SiteLock::JudgeCaller(DWORD safetyOptions) const {
  if (!policy_.allowedSites) return true;
  const bool untrustedCaller = (safetyOptions & INTERFACESAFE_FOR_UNTRUSTED_CALLER) != 0;
  const ComPtr<IUnknown> site = Site();
  const CallingDocument document = FindCallingDocument(site.get(), addresses_);
  if (document.found == CallingDocument::Found::kUndetermined) {
    return core::Permission::Refused(policy_.CallerRefusal(std::nullopt));
  }
  // A web page is judged whether or not its host asked: a browser zone may script controls not
  // marked as safe without asking.
  const bool webPage = document.kind == AddressParser::Kind::kWebPage;
  const std::optional<PageOrigin> page = addresses_.OriginOf(document.address.get());
  if (policy_.PermitsCaller(untrustedCaller || webPage, page)) return true;
  return core::Permission::Refused(policy_.CallerRefusal(page));
}

core::Permission SiteLock::PermitsMethod(DWORD safetyOptions, short comPort) const {
  if (!policy_.PermitsComPort(comPort)) return core::Permission::Refused(policy_.ComPortRefusal(comPort));
  return JudgeCaller(safetyOptions);
}

bool SiteLock::RefusesSitedPage(DWORD safetyOptions) const {
  return static_cast<bool>(Site()) && !JudgeCaller(safetyOptions).permitted;
}

}  // namespace torvadex
