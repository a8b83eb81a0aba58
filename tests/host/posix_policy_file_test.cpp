/*
 * Makes real policy files as root, changes an owner, a mode, the path or the content, and checks
 * whether LoadPolicy still takes the file. The fixture starts each test from a valid file in a
 * fresh folder, so a refusal can be traced to what the test changed. Loading also has a lasting
 * effect: the device mapping of an accepted file decides what PosixPortPath answers afterwards,
 * which one test reads back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/policy_source.h"
#include "serial/posix_port_name.h"
#include "tests/host/root_policy_folder.h"
#include "tests/support/scoped_environment.h"

// The policy file counts only when nobody but root can have written it or its folder.
namespace torvadex::host {
namespace {

namespace fs = std::filesystem;

// chown takes a bare number, so no account with this uid has to exist.
constexpr uid_t kSomeoneElse = 65534;
constexpr char kPolicy[] = R"({"AllowedSites": ["https://bank.example"]})";

class PolicyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets an empty policy_.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make files that root owns";
    policy_.emplace(kPolicy);
    folder_ = policy_->Folder();
    file_ = policy_->File();
  }

  // Optional because the folder is created in the constructor, which must wait for the root check;
  // resetting or destroying it deletes the files.
  std::optional<testing::RootPolicyFolder> policy_;
  fs::path folder_;
  std::string file_;
};

TEST_F(PolicyFile, RootsOwnFileIsRead) {
  const auto policy = LoadPolicy(file_);
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->allowedSites, std::vector<std::string>{"https://bank.example"});
}

// The file's mapping wins over what the browser passed on; a port it does not name keeps its own.
TEST_F(PolicyFile, ItsDevicesStandBehindTheirComNumbers) {
  torvadex::testing::ScopedEnvironment fromBrowser("TORVADEX_COM3", "/dev/pts/99");
  torvadex::testing::ScopedEnvironment other("TORVADEX_COM4", "/dev/pts/98");
  testing::RootPolicyFolder mapped(R"({"AllowedSites": [], "ComPortDevices": {"COM3": "/dev/ttyUSB0"}})");
  // The load must come before the lookups: PosixPortPath gets only the port name, and without the
  // load COM3 would still give /dev/pts/99.
  ASSERT_TRUE(LoadPolicy(mapped.File()));
  EXPECT_EQ(PosixPortPath("COM3"), "/dev/ttyUSB0");
  EXPECT_EQ(PosixPortPath("COM4"), "/dev/pts/98");
  torvadex::testing::ScopedEnvironment before("TORVADEX_COM5", "/dev/pts/97");
  for (const char* devices : {R"({"COM5": "ttyUSB1"})", R"({"COM5": "/dev/ttyUSB1\u0000junk"})"}) {
    testing::RootPolicyFolder wrong(std::string(R"({"AllowedSites": [], "ComPortDevices": )") + devices + "}");
    EXPECT_FALSE(LoadPolicy(wrong.File())) << devices << ": a file with a wrong mapping is not trusted at all";
    EXPECT_EQ(PosixPortPath("COM5"), "/dev/pts/97") << devices << ": its mapping was applied";
  }
}

TEST_F(PolicyFile, FileOthersCouldHaveWrittenIsRefused) {
  const struct {
    const char* what;
    mode_t fileMode;
    uid_t fileOwner;
    mode_t folderMode;
  } cases[] = {
      {"writable by others", 0646, 0, 0755},
      {"writable by its group", 0664, 0, 0755},
      {"owned by someone else", 0644, kSomeoneElse, 0755},
      {"in a folder others can write", 0644, 0, 0757},
  };
  for (const auto& c : cases) {
    // Every row sets all three attributes, so nothing carries over from the row before; 0646, for
    // example, differs from the accepted 0644 only in the write bit for others.
    ASSERT_EQ(::chmod(file_.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chown(file_.c_str(), c.fileOwner, 0), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), c.folderMode), 0);
    EXPECT_FALSE(LoadPolicy(file_)) << c.what;
  }
}

// Every folder on the way counts: one that others may write could have its child replaced, and a
// link may point anywhere. A sticky folder (as /tmp, where the fixture's folder is) is safe.
TEST_F(PolicyFile, FoldersOnTheWayOthersCouldChangeAreRefused) {
  const fs::path inner = folder_ / "inner";
  fs::create_directory(inner);
  // Set explicitly because the umask decides the mode of a new folder: 002 would leave it writable
  // by its group, and the load below would fail.
  ASSERT_EQ(::chmod(inner.c_str(), 0755), 0);
  const std::string file = (inner / "policy.json").string();
  fs::copy_file(file_, file);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(LoadPolicy(file)) << "a sticky folder above is safe";
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;
    bool read;
  } cases[] = {
      {"writable by others", 0757, 0, false},
      {"writable by its group", 0775, 0, false},
      {"owned by someone else", 0755, kSomeoneElse, false},
      {"sticky and writable by others", 01777, 0, true},
      {"sticky but someone else's", 01777, kSomeoneElse, false},
  };
  for (const auto& c : cases) {
    // Only the outer folder changes; inner and the file stay acceptable. In a sticky folder an
    // entry can be renamed or removed only by its owner, the folder's owner or root, so 01777
    // passes under root but not under another owner, who could still swap inner.
    ASSERT_EQ(::chown(folder_.c_str(), c.owner, 0), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), c.mode), 0);
    EXPECT_EQ(LoadPolicy(file).has_value(), c.read) << c.what;
  }
  // The last row left the folder with another owner; without this reset the linked path would be
  // refused for that reason and prove nothing about links.
  ASSERT_EQ(::chown(folder_.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  const fs::path linked = folder_ / "linked";
  fs::create_directory_symlink(inner, linked);
  EXPECT_FALSE(LoadPolicy((linked / "policy.json").string())) << "a linked folder is not followed";
  // Dot-dot steps are accepted when they lead through real folders that pass.
  EXPECT_TRUE(LoadPolicy((folder_ / "inner" / ".." / "inner" / "policy.json").string()));
}

TEST_F(PolicyFile, MissingLinkedOrUnreadableFilesAreRefused) {
  EXPECT_FALSE(LoadPolicy((folder_ / "absent.json").string()));
  const std::string link = (folder_ / "link.json").string();
  // The target is still the valid file here, so only the link can cause the refusal; the overwrite
  // below has to come later.
  fs::create_symlink(file_, link);
  EXPECT_FALSE(LoadPolicy(link)) << "a link is not followed";
  // Opening truncates the existing file but keeps its owner and mode, so the content alone is
  // wrong. The temporary stream closes at the end of the statement, before the file is read.
  std::ofstream(file_) << "{ not json";
  EXPECT_FALSE(LoadPolicy(file_));
  EXPECT_FALSE(LoadPolicy(folder_.string())) << "a folder is no file";
}

}  // namespace
}  // namespace torvadex::host
