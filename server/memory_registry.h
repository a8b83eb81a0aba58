#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/registry.h"

namespace torvadex {

// A registry held in memory, for exercising registration scripts without touching a real one.
// Key and value names compare without regard to case for ASCII letters, as the system
// registry's do (texts are UTF-8; other characters compare exactly). Changes can
// be refused for a subtree or for one value, to stand for keys the caller has no right to write.
class MemoryRegistry final : public Registry {
 public:
  // Every key by its path, with its values by name ("" is the default value).
  using Contents = std::map<std::string, std::map<std::string, std::string>>;

  MemoryRegistry();
  ~MemoryRegistry() override;

  bool KeyExists(const std::string& path) override;
  bool CreateKey(const std::string& path) override;
  bool SetString(const std::string& path, const std::string& name, const std::string& data) override;
  bool DeleteValue(const std::string& path, const std::string& name) override;
  bool DeleteTree(const std::string& path) override;

  Contents Snapshot() const;

  // Every change to this key or anything below it fails from now on; "" refuses all changes.
  void RefuseChangesBelow(std::string path);
  // Writing this one value fails from now on.
  void RefuseValue(std::string path, std::string name);

 private:
  struct Node;

  Node* Find(const std::string& path);
  bool Refused(const std::string& path) const;

  std::vector<Node> roots_;
  std::vector<std::string> refusedTrees_;
  std::vector<std::pair<std::string, std::string>> refusedValues_;
};

}  // namespace torvadex
