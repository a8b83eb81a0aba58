// torvadex-probe keys and keys import against a store of the system's kind at a place of the
// test's own: what each prints, the check values (computed with OpenSSL, as check_value_test
// says), and that neither ever shows a byte of a key or a line of the key file.
#include "probe/key_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "keys/public_test_keys.h"
#include "tests/probe/scratch_key_store.h"

namespace torvadex::probe {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The bank's keys, and their check values from openssl enc -des-ecb / -des-ede / -des-ede3.
constexpr char kBankFile[] =
    "# counter keys\r\n"
    "DEFAULT_MASTER_KEY_HEX=2C7F1A93E54B08D6\r\n"
    "DEFAULT_MASTER_KEY_DOUBLE_HEX=7A3D19C4E2B5F60887E1C3A59D2B4F61\r\n"
    "SESSION_MASTER_KEY_TRIPLE_HEX=5B8E2D71A4C3F6099F1E3D5C7B2A4968E1F2D3C4B5A69788\r\n";
constexpr char kBankShown[] =
    "  DEFAULT_MASTER_KEY         check value A9E940\n"
    "  DEFAULT_MASTER_KEY_DOUBLE  check value 1178E3\n"
    "  SESSION_MASTER_KEY_TRIPLE  check value 044B58\n";
// Pieces of the files' values that must never be printed.
constexpr const char* kValuePieces[] = {"2C7F1A93", "7A3D19C4", "5B8E2D71", "E1F2D3C4", "Q7KD93Z", "TVDXMK01"};

class KeyCommands : public ::testing::Test {
 protected:
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::path(scratch_.Folder()) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  int Import(const std::string& text, std::string* out = nullptr, std::string* err = nullptr) {
    std::ostringstream printed;
    std::ostringstream complained;
    const int status = ImportKeys(File("import.txt", text), scratch_.Store(), printed, complained);
    for (const std::string& said : {printed.str(), complained.str()}) {
      for (const char* piece : kValuePieces) EXPECT_THAT(said, Not(HasSubstr(piece)));
    }
    if (out != nullptr) *out = printed.str();
    if (err != nullptr) *err = complained.str();
    return status;
  }
  std::string Show(const KeyStore& used, int expectedStatus) {
    std::ostringstream printed;
    EXPECT_EQ(ShowKeys(scratch_.Store(), used, printed), expectedStatus);
    return printed.str();
  }

  testing::ScratchKeyStore scratch_{false};
};

TEST_F(KeyCommands, ImportThenShowGivesTheCheckValues) {
  std::string out;
  ASSERT_EQ(Import(kBankFile, &out), 0);
  const std::string heading = "PIN pad keys in " + scratch_.Store().Describe() + ":\n";
  EXPECT_EQ(out.substr(0, heading.size() + std::string(kBankShown).size()), heading + kBankShown);
  EXPECT_EQ(Show(scratch_.Store(), 0), heading + kBankShown);
}

TEST_F(KeyCommands, AKeyNotInstalledIsSaidAndWhatStandsInForIt) {
  ASSERT_EQ(Import("SESSION_MASTER_KEY_TRIPLE_HEX=5B8E2D71A4C3F6099F1E3D5C7B2A4968E1F2D3C4B5A69788\n"), 0);
  const std::string alone = Show(scratch_.Store(), 1);
  EXPECT_THAT(alone, HasSubstr("  DEFAULT_MASTER_KEY         not installed\n"));
  EXPECT_THAT(alone, HasSubstr("  SESSION_MASTER_KEY_TRIPLE  check value 044B58\n"));
  // Where the products' store puts the public test key in its place, as a build for tests does.
  EXPECT_THAT(Show(PublicTestKeyStore(), 1),
              HasSubstr("  DEFAULT_MASTER_KEY         not installed: this build for tests uses the public test key, "
                        "check value BB27D9\n"));
}

// A file with any problem installs nothing: the store keeps what it had, and each problem is
// named by its line.
TEST_F(KeyCommands, ARefusedFileChangesNothing) {
  ASSERT_EQ(Import(kBankFile), 0);
  std::string err;
  EXPECT_EQ(Import("DEFAULT_MASTER_KEY=Q7KD93Z\nSESSION_MASTER_KEY_TRIPLE=TVDXMK01TVDXMK01TVDXMK01\n", nullptr, &err), 1);
  EXPECT_THAT(err, HasSubstr("import.txt, line 1: DEFAULT_MASTER_KEY must be exactly 8 characters long\n"));
  EXPECT_THAT(err, HasSubstr("import.txt, line 2: SESSION_MASTER_KEY_TRIPLE"));
  EXPECT_THAT(err, HasSubstr("nothing was installed"));
  EXPECT_THAT(Show(scratch_.Store(), 0), HasSubstr(kBankShown));

  std::ostringstream out;
  std::ostringstream missing;
  EXPECT_EQ(ImportKeys(scratch_.Folder() + "/no-such-file", scratch_.Store(), out, missing), 1);
  EXPECT_THAT(missing.str(), HasSubstr("cannot read"));
}

// The public test keys go only into an installation for tests.
TEST_F(KeyCommands, PublicTestKeysOnlyWhereTheStoreTakesThem) {
  const std::string publicFile = "DEFAULT_MASTER_KEY=TVDXMK01\n";
  std::string err;
  EXPECT_EQ(Import(publicFile, nullptr, &err), 1);
  EXPECT_THAT(err, HasSubstr("line 1: DEFAULT_MASTER_KEY is the public test key"));
  const testing::ScratchKeyStore forTests(true);
  std::ostringstream out;
  std::ostringstream complaints;
  const std::string path = File("public.txt", publicFile);
  EXPECT_EQ(ImportKeys(path, forTests.Store(), out, complaints), 0) << complaints.str();
  EXPECT_THAT(out.str(), HasSubstr("  DEFAULT_MASTER_KEY_DOUBLE  check value BB27D9\n"));
}

}  // namespace
}  // namespace torvadex::probe
