#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace torvadex::host::testing {

// A fresh folder (0755) holding policy.json (0644) with the given text, both made by the test,
// which must run as root for the host to trust them. Removed with everything in it at the end.
class RootPolicyFolder {
 public:
  explicit RootPolicyFolder(const std::string& policy) {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvadex-policy.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    folder_ = pattern;
    file_ = (folder_ / "policy.json").string();
    std::ofstream(file_) << policy;
    if (::chmod(folder_.c_str(), 0755) != 0 || ::chmod(file_.c_str(), 0644) != 0) {
      throw std::system_error(errno, std::generic_category(), "chmod");
    }
  }
  ~RootPolicyFolder() { std::filesystem::remove_all(folder_); }
  RootPolicyFolder(const RootPolicyFolder&) = delete;
  RootPolicyFolder& operator=(const RootPolicyFolder&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& File() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::string file_;
};

}  // namespace torvadex::host::testing
