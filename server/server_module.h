#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace torvadex {

// Module-wide state, one per process from load to unload: the module handle, the lock count
// that DllCanUnloadNow reads, the two process-wide locks and the clean-up list run at unload.
// Nothing else in the component is global.
class ServerModule {
 public:
  static ServerModule& Instance();

  void Attach(HINSTANCE module);  // process attach
  void Detach();                  // process detach: runs the clean-up list, most recent first

  HINSTANCE Handle() const { return module_; }

  void Lock() { ++lockCount_; }
  void Unlock() { --lockCount_; }
  LONG LockCount() const { return lockCount_.load(); }

  // Guards the one-time creation of the cached class object.
  std::mutex& ClassObjectLock() { return classObjectLock_; }
  // Guards the loading of the type information and the clean-up list.
  std::mutex& TypeInfoLock() { return typeInfoLock_; }

  // Adds an action for unload. The caller holds TypeInfoLock().
  void AddCleanup(std::function<void()> action) { cleanups_.push_back(std::move(action)); }

 private:
  ServerModule() = default;

  HINSTANCE module_ = nullptr;
  std::atomic<LONG> lockCount_{0};
  std::mutex classObjectLock_;
  std::mutex typeInfoLock_;
  std::vector<std::function<void()>> cleanups_;
};

}  // namespace torvadex
