/*
 * Names both the registry key below HKLM and the temporary folder after the process id, which
 * keeps test processes running at once apart. The destructor removes the tree from Root() down,
 * and the folder even if the registry can't be opened.
 */
#include <windows.h>

#include <filesystem>

#include "tests/probe/scratch_key_store.h"
#include "win/unique_handles.h"

namespace torvadex::probe::testing {
namespace {

constexpr char kSoftware[] = "SOFTWARE\\";

std::string Root() { return kSoftware + ("Torvadex-probe-test-" + std::to_string(GetCurrentProcessId())); }

std::string ScratchFolder() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("torvadex-probe-keys-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace

ScratchKeyStore::ScratchKeyStore(bool publicTestKeysAllowed)
    : folder_(ScratchFolder()), place_(Root()), store_(place_ + "\\Keys", publicTestKeysAllowed) {}

// From the 64-bit view, where the store writes also for a 32-bit program.
ScratchKeyStore::~ScratchKeyStore() {
  UniqueHkey software;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, software.put()) == ERROR_SUCCESS) {
    // sizeof counts the closing null, so this cuts the 9 characters of the prefix and leaves a
    // name relative to the opened key.
    const std::string below = place_.substr(sizeof kSoftware - 1);
    RegDeleteTreeW(software.get(), std::wstring(below.begin(), below.end()).c_str());
  }
  std::filesystem::remove_all(folder_);
}

}  // namespace torvadex::probe::testing
