#pragma once

#include <windows.h>

#include <mutex>
#include <optional>
#include <utility>

#include "control/address_origin.h"
#include "core/pad_object.h"
#include "sitelock/site_policy.h"
#include "win/com_ptr.h"

namespace torvadex {

// Keeps the control to the pages and ports that the deployer's policy allows. It holds the
// policy read when the object was made and the object's site, and decides afresh each time it
// is asked: at every method, and whenever the host sets the site or the safety options, since a
// script engine may ask for safety before it gives the control its site. The page's address
// is read from the site at each decision, never kept. The site may be set on one thread while a
// method runs on another: it is held under a lock of its own, never held while the site is asked.
class SiteLock {
 public:
  explicit SiteLock(SitePolicy policy) : policy_(std::move(policy)) {}

  // Whether the page matters: only a policy that lists sites needs the object's site. Without
  // one the object answers no IObjectWithSite, exactly as before there was a site lock, and so
  // stays creatable by hosts that can't give a site (Wine's VBScript fails CreateObject for any
  // object that takes one when its host offers no services).
  bool NeedsSite() const { return policy_.allowedSites.has_value(); }

  // IObjectWithSite's two calls. A null site drops the one held.
  void SetSite(IUnknown* site);
  HRESULT GetSite(REFIID iid, void** result) const;

  // Whether a method may run now on COM port comPort, given the object's safety options; a
  // refusal names the rule it met. With a site list, the calling document's address, or its
  // holder's when its own names no site (document_address.h), decides when the host asked for
  // safety for untrusted callers or that address is a web page's; a caller whose document, or
  // whose address that decides, cannot be had is refused.
  core::Permission PermitsMethod(DWORD safetyOptions, short comPort) const;

  // True when the host asked for safety for untrusted callers and the page, already sited, is
  // not one the policy allows: the browser is then told the control is not safe to script.
  bool RefusesSitedPage(DWORD safetyOptions) const;

 private:
  // Whether the calling document may call; a refusal names the page's origin and the site list.
  core::Permission JudgeCaller(DWORD safetyOptions) const;
  // A reference of the site held now (null when there is none).
  ComPtr<IUnknown> Site() const;

  SitePolicy policy_;
  AddressParser addresses_;
  mutable std::mutex siteGuard_;
  ComPtr<IUnknown> site_;
};

}  // namespace torvadex
