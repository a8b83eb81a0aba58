// The POSIX store: the keys' file written whole, root's and readable by the readers' group
// alone, read back only when nobody but root can have written it, and refused otherwise.
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "keys/system_key_store.h"
#include "tests/support/bank_keys.h"
#include "tests/support/scoped_environment.h"

namespace torvadex {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr uid_t kSomeoneElse = 65534;  // nobody

std::vector<uint8_t> Held(const KeySet& keys, PadKey key) {
  const uint8_t* bytes = keys.Find(key);
  return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + PadKeyLength(key));
}

class PosixKeyStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make files that root owns";
    std::string pattern = (fs::temp_directory_path() / "torvadex-keys.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    folder_ = pattern;
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    file_ = folder_ / "etc" / "keys";
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  void WriteByHand(const std::string& text, mode_t mode = 0640) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
    ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(PosixKeyStore, NoFileIsNoKeyAndNoProblem) {
  KeySet keys;
  EXPECT_EQ(SystemKeyStore(file_.string(), false).Read(keys), "");
  EXPECT_TRUE(keys.Empty());
}

TEST_F(PosixKeyStore, WrittenWholeForTheReadersGroupAndReadBack) {
  const SystemKeyStore store(file_.string(), false);
  const testing::HeldKeyStore bank = testing::BankKeyStore();
  KeySet keys;
  bank.Read(keys);
  const SystemKeyStore::Written written = store.Replace(keys);
  ASSERT_EQ(written.problem, "");
  struct stat status {};
  ASSERT_EQ(::stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_uid, 0u);
  const struct group* readers = ::getgrnam("torvadex");
  EXPECT_EQ(status.st_gid, readers != nullptr ? readers->gr_gid : 0u);
  EXPECT_EQ(written.note.empty(), readers != nullptr) << written.note;
  EXPECT_FALSE(fs::exists(file_.parent_path() / ".keys.new")) << "the file is written aside and moved into place";

  KeySet read;
  EXPECT_EQ(store.Read(read), "");
  for (const PadKey key : kPadKeys) EXPECT_EQ(Held(read, key), testing::BankKey(key)) << PadKeyName(key);

  // A second import replaces the keys: one the new file lacks is gone.
  KeySet fewer;
  fewer.Put(PadKey::kSessionMasterKeyTriple, testing::kBankSessionMasterKeyTriple);
  ASSERT_EQ(store.Replace(fewer).problem, "");
  EXPECT_EQ(store.Read(read), "");
  EXPECT_FALSE(read.Has(PadKey::kDefaultMasterKey));
  EXPECT_EQ(Held(read, PadKey::kSessionMasterKeyTriple), testing::kBankSessionMasterKeyTriple);
}

// The policy file's rule (base/root_owned_file.h, whose cases the policy file's tests go through):
// a file that others than root can change gives no key, and says why.
TEST_F(PosixKeyStore, FileOthersCouldHaveWrittenGivesNoKey) {
  WriteByHand("DEFAULT_MASTER_KEY_HEX=2C7F1A93E54B08D6\n", 0646);
  KeySet keys;
  EXPECT_EQ(SystemKeyStore(file_.string(), false).Read(keys),
            file_.string() + " is not root's alone: others than root can change it, or it is a link");
  EXPECT_TRUE(keys.Empty());
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  EXPECT_EQ(SystemKeyStore(file_.string(), false).Read(keys), "");
  EXPECT_TRUE(keys.Has(PadKey::kDefaultMasterKey));
}

// A file written by hand is a key file like any: one with a fault gives no key, and its first
// problem says where. A public test key counts only on an installation for tests.
TEST_F(PosixKeyStore, HandWrittenFileIsHeldToTheKeyFileRules) {
  WriteByHand("DEFAULT_MASTER_KEY=TVDXMK01\n");
  KeySet keys;
  EXPECT_EQ(SystemKeyStore(file_.string(), false).Read(keys),
            file_.string() + ", line 1: DEFAULT_MASTER_KEY is the public test key, which anyone can read: give your "
                             "pads' key (only an installation for tests takes it)");
  EXPECT_TRUE(keys.Empty());
  EXPECT_EQ(SystemKeyStore(file_.string(), true).Read(keys), "");
  EXPECT_TRUE(keys.Has(PadKey::kDefaultMasterKeyDouble));

  WriteByHand("DEFAULT_MASTER_KEY=ABC\n");
  EXPECT_THAT(SystemKeyStore(file_.string(), true).Read(keys), HasSubstr(", line 1: DEFAULT_MASTER_KEY must be exactly 8"));
  EXPECT_TRUE(keys.Empty());
}

TEST_F(PosixKeyStore, OnlyRootWritesIt) {
  KeySet keys;
  keys.Put(PadKey::kDefaultMasterKey, testing::kBankMasterKey);
  ASSERT_EQ(::seteuid(kSomeoneElse), 0);
  const SystemKeyStore::Written written = SystemKeyStore(file_.string(), false).Replace(keys);
  ASSERT_EQ(::seteuid(0), 0);
  EXPECT_THAT(written.problem, HasSubstr("run as root"));
  EXPECT_FALSE(fs::exists(file_));
}

// A build for tests may read another file; a release always reads /etc/torvadex/keys.
TEST(PosixKeyStoreLocation, TheTestBuildTakesItFromTheEnvironment) {
  {
    const testing::ScopedEnvironment chosen("TORVADEX_KEYS_FILE", "/tmp/elsewhere/keys");
    EXPECT_EQ(SystemKeyStore::DefaultLocation(), TORVADEX_TEST_BUILD_EXPECTED ? "/tmp/elsewhere/keys" : "/etc/torvadex/keys");
  }
  EXPECT_EQ(SystemKeyStore::DefaultLocation(), "/etc/torvadex/keys");
}

}  // namespace
}  // namespace torvadex
