#pragma once

#include "server/server_module.h"

namespace torvadex {

// One unit of the module's lock count, held from construction to destruction, so the module
// stays loaded while an object that needs it is alive.
class ModuleLockUnit {
 public:
  ModuleLockUnit() { ServerModule::Instance().Lock(); }
  ~ModuleLockUnit() { ServerModule::Instance().Unlock(); }
  ModuleLockUnit(const ModuleLockUnit&) = delete;
  ModuleLockUnit& operator=(const ModuleLockUnit&) = delete;
};

}  // namespace torvadex
