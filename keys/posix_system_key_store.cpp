/*
 * Keeps the installed keys in a file that only root may write. Read opens it through the
 * root-owned check, loads it whole and has ReadKeyFile parse it, so one bad line leaves no key.
 * Replace turns the set into key file text and swaps it in by rename, readable by the group where
 * that exists.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/root_owned_file.h"
#include "keys/key_file.h"
#include "keys/system_key_store.h"

namespace torvadex {
namespace {

constexpr char kKeysFile[] = "/etc/torvadex/keys";
constexpr char kKeysFileVariable[] = "TORVADEX_KEYS_FILE";
constexpr bool kTakesKeysFileVariable = TORVADEX_KEYS_FILE_VARIABLE;
constexpr size_t kLargestKeysFile = 64 * 1024;
constexpr char kReadersGroup[] = "torvadex";
constexpr mode_t kKeysFileMode = 0640;
constexpr mode_t kFolderMode = 0755;
constexpr uid_t kRoot = 0;
constexpr gid_t kRootGroup = 0;

// Call it straight after the failure, before another call changes errno.
std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// The group whose members may read the keys, or root's when there is none.
std::optional<gid_t> ReadersGroup() {
  std::vector<char> buffer(16 * 1024);
  struct group entry {};
  struct group* found = nullptr;
  // An unknown group is no error to getgrnam_r: it returns 0 and leaves found null.
  if (::getgrnam_r(kReadersGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return found->gr_gid;
}

// Writes the whole text to a new file beside the store and moves it into place, so that a reader
// sees the old keys or the new ones, never a part.
std::string WriteInPlace(const std::filesystem::path& path, const WipedString& text, gid_t group) {
  const std::filesystem::path folder = path.parent_path();
  // Makes the last folder alone; its parent must exist.
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return Failed("cannot make " + folder.string());
  const std::filesystem::path fresh = folder / ("." + path.filename().string() + ".new");
  ::unlink(fresh.c_str());
  // Starts as 0600, so nobody else can open it before owner and mode are set. O_EXCL insists on a
  // new file, hence the unlink of a leftover first.
  UniqueFd file(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return Failed("cannot write " + fresh.string());
  // The data is synced before the rename, so that a crash can't leave the store's name on an
  // unwritten file.
  const bool written = ::fchown(file.get(), kRoot, group) == 0 && ::fchmod(file.get(), kKeysFileMode) == 0 &&
                       ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(file.get()) == 0;
  if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
    // Worded before the unlink, which could change errno.
    const std::string problem = Failed("cannot write " + path.string());
    ::unlink(fresh.c_str());
    return problem;
  }
  // Syncing the folder makes the rename itself last through a power loss.
  const UniqueFd settled(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (settled) ::fsync(settled.get());
  return {};
}

}  // namespace

std::string SystemKeyStore::DefaultLocation() {
  const char* chosen = kTakesKeysFileVariable ? std::getenv(kKeysFileVariable) : nullptr;
  // A variable set to nothing counts as not set.
  return chosen != nullptr && *chosen != '\0' ? chosen : kKeysFile;
}

SystemKeyStore::SystemKeyStore(std::string location, bool publicTestKeysAllowed)
    : location_(std::move(location)), publicTestKeysAllowed_(publicTestKeysAllowed) {}

std::string SystemKeyStore::Describe() const { return location_; }

std::string SystemKeyStore::Read(KeySet& keys) const {
  const RootOwnedFile file = OpenRootOwnedFile(location_, kLargestKeysFile);
  // No file means no keys installed, which is not a problem to report.
  if (file.missing) return {};
  if (!file.fd) return file.refusal;
  WipedString text(file.size, '\0');
  if (!ReadExactly(file.fd.get(), text.data(), text.size())) return location_ + " could not be read";
  const std::vector<std::string> problems = ReadKeyFile(text, publicTestKeysAllowed_, keys);
  if (problems.empty()) return {};
  // Only the first problem is passed on, to keep the message to one line.
  return location_ + ", " + problems.front();
}

SystemKeyStore::Written SystemKeyStore::Replace(const KeySet& keys) const {
  if (::geteuid() != kRoot) return {location_ + " can be written by root alone: run as root", {}};
  const std::optional<gid_t> group = ReadersGroup();
  Written written{WriteInPlace(location_, WriteKeyFile(keys), group.value_or(kRootGroup)), {}};
  // The keys are in place by then, so the lacking group is a note and not a failure.
  if (written.problem.empty() && !group) {
    written.note = std::string("there is no group ") + kReadersGroup +
                   ": only root can read the keys, so the browser host, which runs as the counter's user, has none";
  }
  return written;
}

}  // namespace torvadex
