#pragma once

#include <windows.h>

#include <string>

namespace torvadex::testing {

// A file written with a known text under a name that something must not touch (a port name as
// a file of the current folder, say), removed when it goes.
class DecoyFile {
 public:
  // Throws std::runtime_error when the file can't be written.
  DecoyFile(std::string path, std::string text);
  ~DecoyFile();
  DecoyFile(const DecoyFile&) = delete;
  DecoyFile& operator=(const DecoyFile&) = delete;

  // The file is there and holds exactly its text, byte for byte.
  bool Unchanged() const;

 private:
  std::string path_;
  std::string text_;
};

// A fresh folder made the process's current folder for the guard's length; the earlier one is
// current again afterwards and the folder is removed (it must be empty by then).
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  std::string path_;
  char previous_[MAX_PATH] = {};
};

}  // namespace torvadex::testing
