#pragma once

#include "sitelock/site_policy.h"

namespace torvadex {

// The deployer's policy as it stands now, from HKLM\SOFTWARE\Policies\Torvadex: the values
// AllowedSites (page origins, REG_MULTI_SZ or REG_SZ) and AllowedComPorts (port numbers,
// REG_MULTI_SZ or REG_SZ list). Only administrators can write there, and the 64-bit view is
// read whatever the process's own, so the 32-bit and the 64-bit module follow one policy; the
// user's hive is never consulted. No key or no value restricts nothing. A key or a value that is
// there but can't be read, or has another type, allows nothing.
SitePolicy ReadSitePolicy();

}  // namespace torvadex
