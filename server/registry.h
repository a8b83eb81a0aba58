#pragma once

#include <string>

namespace torvadex {

// The registry as the registration script sees it: keys named by paths below one root, with
// backslashes between the levels, and string values ("" names a key's default value), every
// text in UTF-8. Every operation reports whether it did what was asked; deleting what isn't
// there succeeds.
class Registry {
 public:
  virtual ~Registry() = default;

  virtual bool KeyExists(const std::string& path) = 0;
  // Opens the key, creating it (and any missing parent) when it is missing.
  virtual bool CreateKey(const std::string& path) = 0;
  virtual bool SetString(const std::string& path, const std::string& name, const std::string& data) = 0;
  virtual bool DeleteValue(const std::string& path, const std::string& name) = 0;
  // Deletes the key together with everything below it.
  virtual bool DeleteTree(const std::string& path) = 0;
};

}  // namespace torvadex
