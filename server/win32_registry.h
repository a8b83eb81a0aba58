#pragma once

#include "server/registry.h"

namespace torvadex {

// The system registry below HKEY_CLASSES_ROOT, through its wide-character interface: every
// UTF-8 text is converted exactly, and one that isn't valid UTF-8 fails the operation.
class Win32Registry final : public Registry {
 public:
  bool KeyExists(const std::string& path) override;
  bool CreateKey(const std::string& path) override;
  bool SetString(const std::string& path, const std::string& name, const std::string& data) override;
  bool DeleteValue(const std::string& path, const std::string& name) override;
  bool DeleteTree(const std::string& path) override;
};

}  // namespace torvadex
