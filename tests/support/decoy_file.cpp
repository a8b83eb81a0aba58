/*
 * Guards for tests that work with real files: one keeps a file of known text on disk, the other
 * switches the process to a scratch folder. A decoy with a relative path is looked up in the
 * current folder each time, so it must be destroyed before the ScratchFolder it was made in.
 */
#include "tests/support/decoy_file.h"

#include <stdexcept>
#include <utility>

#include "win/unique_handles.h"

namespace torvadex::testing {

DecoyFile::DecoyFile(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {
  UniqueFileHandle file(CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !WriteFile(file.get(), text_.data(), static_cast<DWORD>(text_.size()), &written, nullptr) ||
      written != text_.size()) {
    throw std::runtime_error("cannot write " + path_);
  }
}

DecoyFile::~DecoyFile() { DeleteFileA(path_.c_str()); }

bool DecoyFile::Unchanged() const {
  UniqueFileHandle file(CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  // One byte more than the text, so that anything appended shows.
  std::string content(text_.size() + 1, '\0');
  DWORD got = 0;
  ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
  // For the text "abc" up to 4 bytes are read: "abcd" differs by its extra byte, "ab" by its
  // length.
  return content.substr(0, got) == text_;
}

ScratchFolder::ScratchFolder() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  path_ = std::string(temp) + "torvadex-scratch-" + std::to_string(GetCurrentProcessId());
  if (!CreateDirectoryA(path_.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw std::runtime_error("cannot make " + path_);
  }
  GetCurrentDirectoryA(MAX_PATH, previous_);
  SetCurrentDirectoryA(path_.c_str());
}

ScratchFolder::~ScratchFolder() {
  // Leave first: Windows does not remove a folder that is still a process's current one.
  SetCurrentDirectoryA(previous_);
  RemoveDirectoryA(path_.c_str());
}

}  // namespace torvadex::testing
