#include "server/server_module.h"

namespace torvadex {

ServerModule& ServerModule::Instance() {
  static ServerModule module;
  return module;
}

void ServerModule::Attach(HINSTANCE module) { module_ = module; }

void ServerModule::Detach() {
  std::lock_guard<std::mutex> guard(typeInfoLock_);
  while (!cleanups_.empty()) {
    cleanups_.back()();
    cleanups_.pop_back();
  }
}

}  // namespace torvadex
