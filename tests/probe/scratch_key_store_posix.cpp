/*
 * Makes a fresh folder for each store and removes it whole at the end; the members are built in
 * their declared order, each from the one before.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tests/probe/scratch_key_store.h"

namespace torvadex::probe::testing {
namespace {

std::string RootFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvadex-probe-keys.XXXXXX").string();
  // mkdtemp replaces the X's in place and creates the folder as 0700, hence the chmod.
  if (::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0) {
    throw std::system_error(errno, std::generic_category(), "scratch folder");
  }
  return pattern;
}

}  // namespace

ScratchKeyStore::ScratchKeyStore(bool publicTestKeysAllowed)
    : folder_(RootFolder()), place_(folder_ + "/etc/keys"), store_(place_, publicTestKeysAllowed) {}

ScratchKeyStore::~ScratchKeyStore() { std::filesystem::remove_all(folder_); }

}  // namespace torvadex::probe::testing
