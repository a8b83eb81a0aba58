// The key file: the forms each key may take, what a file is refused for, with the line and the
// rule and never a byte of its value, and the file the store is written as.
#include "keys/key_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/public_test_keys.h"
#include "tests/support/bank_keys.h"
#include "tests/support/hex_text.h"

namespace torvadex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Hex;
using testing::kBankMasterKey;
using testing::kBankMasterKeyDouble;
using testing::kBankSessionMasterKeyTriple;

// Find gives a bare pointer, so the length has to come from PadKeyLength. A key that is not held
// becomes an empty vector, which compares unequal to any real key instead of being read through
// null.
std::vector<uint8_t> Held(const KeySet& keys, PadKey key) {
  const uint8_t* bytes = keys.Find(key);
  return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + PadKeyLength(key));
}

// Besides the three keys this holds a comment line, an empty line and one value in lower-case
// digits, so a reader that stumbles over any of these fails the test below.
constexpr char kBankFile[] =
    "# the bank's keys\n"
    "DEFAULT_MASTER_KEY_HEX=2C25F0F978EC054B\n"
    "DEFFVOJ_NALFPE_FEI_RAHWXF_WPD=9s2f68y9b4h5k60604w6f0w02l3c8g28\n"
    "\n"
    "SESSION_MASTER_KEY_TRIPLE_HEX=5B8E2D71A4C3F6099F1E3D5C7B2A4968E1F2D3C4B5A69788\n";

TEST(KeyFile, GivesEachKeyInHexadecimal) {
  KeySet keys;
  // ReadKeyFile returns its problems as a list, so an empty list is success.
  EXPECT_THAT(ReadKeyFile(kBankFile, false, keys), ElementsAre());
  EXPECT_EQ(Held(keys, PadKey::kDefaultMasterKey), kBankMasterKey);
  EXPECT_EQ(Held(keys, PadKey::kDefaultMasterKeyDouble), kBankMasterKeyDouble);
  EXPECT_EQ(Held(keys, PadKey::kSessionMasterKeyTriple), kBankSessionMasterKeyTriple);
}

// Characters stand for their codes; CR LF line ends and a UTF-8 byte order mark, as Windows
// editors save a file, change nothing; without the double-length key, the master key written
// twice is that key; a file may give some keys only.
TEST(KeyFile, CharactersLineEndsAndTheDerivedDoubleKey) {
  KeySet keys;
  // The literal is split after the byte order mark because a hexadecimal escape takes every
  // hexadecimal digit that follows: unsplit, \xBF would swallow the D, E, F and A of DEFAULT. The
  // last line has no line end, which must not lose its key.
  EXPECT_THAT(ReadKeyFile("\xEF\xBB\xBF" "DEFAULT_MASTER_KEY=AB cd~!1\r\n"
                          "SESSION_MASTER_KEY_TRIPLE=ABCDEFGHIJKLMNOPQRSTUVWX",
                          false, keys),
              ElementsAre());
  // The blank inside the value is part of the key: "AB cd~!1" is 41 42 20 63 64 7E 21 31, eight
  // bytes.
  EXPECT_EQ(Held(keys, PadKey::kDefaultMasterKey), Hex("4142206364 7E2131"));
  EXPECT_EQ(Held(keys, PadKey::kDefaultMasterKeyDouble), Hex("4142206364 7E2131 4142206364 7E2131"));
  EXPECT_EQ(Held(keys, PadKey::kSessionMasterKeyTriple), Hex("41A7AE5F123E261B0A1CC5567E032718812A0E147373BB47"));

  // The same KeySet is read into again on purpose. The master and double keys from the first file
  // must be gone afterwards, which shows that a read replaces the set and does not add to it.
  EXPECT_THAT(ReadKeyFile("SESSION_MASTER_KEY_TRIPLE_HEX=5B8E2D71A4C3F6099F1E3D5C7B2A4968E1F2D3C4B5A69788\n", false, keys),
              ElementsAre());
  EXPECT_FALSE(keys.Has(PadKey::kDefaultMasterKey));
  EXPECT_FALSE(keys.Has(PadKey::kDefaultMasterKeyDouble)) << "only the file's master key makes the double one";
}

TEST(KeyFile, RefusesWithTheLineAndTheRuleNeverTheValue) {
  // Each row breaks one rule only, so that one problem can be expected: "ABCDEF" with the two
  // bytes C3 A9 is eight bytes long, and so is "ABCD", a tab and "123", which leaves the character
  // rule as the one broken. The UTF-16 row passes its length, 6, because a string made from the
  // bare literal would end at the first NUL, after three bytes.
  const struct {
    const char* what;
    std::string file;
    std::string problem;
  } cases[] = {
      {"a short key", "DEFAULT_MASTER_KEY=ABCD123\n", "line 1: DEFAULT_MASTER_KEY must be exactly 8 characters long"},
      {"a long key", "DEFAULT_MASTER_KEY=ABCD12345\n", "line 1: DEFAULT_MASTER_KEY must be exactly 8 characters long"},
      {"a blank after the key", "DEFAULT_MASTER_KEY=ABCD1234 \n",
       "line 1: DEFAULT_MASTER_KEY must be exactly 8 characters long"},
      {"an empty key", "# keys\nDEFAULT_MASTER_KEY=\n", "line 2: DEFAULT_MASTER_KEY must be exactly 8 characters long"},
      {"a character beyond ASCII", "DEFAULT_MASTER_KEY=ABCDEF\xC3\xA9\n",
       "line 1: DEFAULT_MASTER_KEY may hold only printable ASCII characters (space to ~)"},
      {"a tab", "DEFAULT_MASTER_KEY=ABCD\t123\n",
       "line 1: DEFAULT_MASTER_KEY may hold only printable ASCII characters (space to ~)"},
      {"a short double key", "DEFAULT_MASTER_KEY_DOUBLE=0123456789ABCDE\n",
       "line 1: DEFAULT_MASTER_KEY_DOUBLE must be exactly 16 characters long"},
      {"a long triple key", "SESSION_MASTER_KEY_TRIPLE=ABCDEFGHIJKLMNOPQRSTUVWXY\n",
       "line 1: SESSION_MASTER_KEY_TRIPLE must be exactly 24 characters long"},
      {"short hexadecimal", "DEFAULT_MASTER_KEY_HEX=F1E2D3C4B5A697\n",
       "line 1: DEFAULT_MASTER_KEY_HEX must be exactly 16 hexadecimal digits"},
      {"long hexadecimal", "DEFAULT_MASTER_KEY_DOUBLE_HEX=F1E2D3C4B5A69788F1E2D3C4B5A6978899\n",
       "line 1: DEFAULT_MASTER_KEY_DOUBLE_HEX must be exactly 32 hexadecimal digits"},
      {"a letter beyond F", "SESYWUJ_QQECTJ_XKP_UFEVXU_DAO=8n0a2p5n7q9w19262600e9g8e6q1s6i1lydobptqbetc146e\n",
       "line 1: SESSION_MASTER_KEY_TRIPLE_HEX may hold only hexadecimal digits"},
      {"the byte 00", "DEFAULT_MASTER_KEY_HEX=F17A786385EE6EAC\n", "line 1: DEFAULT_MASTER_KEY may not hold the byte 00"},
      {"one key twice", "DEFAULT_MASTER_KEY=ABCD1234\nDEFAULT_MASTER_KEY=WXYZ6789\n",
       "line 2: DEFAULT_MASTER_KEY is given already, on line 1"},
      {"both forms", "DEFAUNI_XUCNBD_MFM_VGPCZB=8771860822wyqnec\nTIDWBZV_IUYMAU_XYN_EMIMSS_NFU=J7B5U5Z8H2T49193S0K7A3V1V4K92531\n",
       "line 2: DEFAULT_MASTER_KEY_DOUBLE is given already, on line 1"},
      {"a name in lower case", "default_master_key=ABCD1234\n", "line 1: not NAME=VALUE with one of the names"},
      {"blanks around =", "DEFAULT_MASTER_KEY = ABCD1234\n", "line 1: not NAME=VALUE with one of the names"},
      {"a key without its name", "Q7KD93ZA\n", "line 1: not NAME=VALUE with one of the names"},
      {"an unknown name", "WORKING_KEY=ABCD1234\n", "line 1: not NAME=VALUE with one of the names"},
      {"no key", "# nothing yet\n\n", "the file gives no key"},
      {"an empty file", "", "the file gives no key"},
      {"UTF-16", std::string("\xFF\xFE" "D\0E\0", 6), "the file is UTF-16 text: save it as UTF-8 or ANSI text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeySet keys;
    // The set starts with a key in it, so that Empty() below proves the refusal cleared it; with a
    // set empty from the start the check would pass whatever ReadKeyFile did.
    keys.Put(PadKey::kDefaultMasterKey, kBankMasterKey);
    const std::vector<std::string> problems = ReadKeyFile(c.file, false, keys);
    // This must stop the case, as problems[0] is read next and does not exist in an empty list.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], HasSubstr(c.problem));
    EXPECT_TRUE(keys.Empty()) << "a refused file gives no key";
    // Beginnings of the values are searched for, so that a message quoting only part of one is
    // caught too: ABCD123 is found in ABCD1234 and ABCD12345, and F1E2D3 in several of the
    // hexadecimal rows. A new row with another value needs its beginning added here.
    for (const char* value : {"ABCD123", "WXYZ6789", "Q7KD93ZA", "F1E2D3", "0123456789"}) {
      EXPECT_THAT(problems[0], ::testing::Not(HasSubstr(value)));
    }
  }
}

// Every problem of a file at once, each with its line, so that one round of corrections does.
TEST(KeyFile, NamesEveryProblem) {
  KeySet keys;
  EXPECT_THAT(ReadKeyFile("DEFAULT_MASTER_KEY=ABCD123\nSESSION_MASTER_KEY_TRIPLE=ABCDEFGHIJKLMNOPQRSTUVWX\nFOO\n", false, keys),
              ElementsAre(HasSubstr("line 1: DEFAULT_MASTER_KEY"), HasSubstr("line 3: not NAME=VALUE")));
}

// A public test key, in either form, and the double key derived from the public master key, only
// on an installation for tests.
TEST(KeyFile, PublicTestKeysOnlyForTests) {
  // One key is given as characters and the other in hexadecimal, so the refusal has to go by the
  // key's bytes and not by how they are written.
  const std::string publicFile =
      "DEFAULT_MASTER_KEY=TVDXMK01\n"
      "SESSION_MASTER_KEY_TRIPLE_HEX=4B515A575F375452505F5641554C54424F584D4E51525358\n";
  KeySet keys;
  // Two problems and no third: the double key that would follow from the master key is not
  // reported by itself, as no line gives it.
  EXPECT_THAT(ReadKeyFile(publicFile, false, keys),
              ElementsAre(HasSubstr("line 1: DEFAULT_MASTER_KEY is the public test key"),
                          HasSubstr("line 2: SESSION_MASTER_KEY_TRIPLE is the public test key")));
  EXPECT_TRUE(keys.Empty());
  EXPECT_THAT(ReadKeyFile("DEFAULT_MASTER_KEY_HEX=2C25F0F978EC054B\nDEFAULT_MASTER_KEY_DOUBLE=TVDXMK01TVDXMK01\n", false, keys),
              ElementsAre(HasSubstr("line 2: DEFAULT_MASTER_KEY_DOUBLE is the public test key")));
  // The file and the set are the same as before; only the flag differs. The loop goes through the
  // double key as well, which the file does not name, so it must have been made from the master
  // key.
  EXPECT_THAT(ReadKeyFile(publicFile, true, keys), ElementsAre());
  for (const PadKey key : kPadKeys) {
    const std::span<const uint8_t> expected = PublicTestKey(key);
    EXPECT_EQ(Held(keys, key), std::vector<uint8_t>(expected.begin(), expected.end())) << PadKeyName(key);
  }
}

// The store's own file gives back exactly the keys it was written from.
TEST(KeyFile, WrittenFileReadsBack) {
  // The double key is left out, so that reading back also shows what becomes of a key the written
  // file lacks.
  KeySet keys;
  keys.Put(PadKey::kDefaultMasterKey, kBankMasterKey);
  keys.Put(PadKey::kSessionMasterKeyTriple, kBankSessionMasterKeyTriple);
  const WipedString file = WriteKeyFile(keys);
  // The line end in front of the name means that the key starts a line of its own and that
  // something stands before it in the file.
  EXPECT_THAT(std::string(file.begin(), file.end()), HasSubstr("\nDEFAULT_MASTER_KEY_HEX=2C25F0F978EC054B\n"));
  KeySet read;
  // The view takes pointer and size, so the read does not depend on a terminator after the text.
  EXPECT_THAT(ReadKeyFile(std::string_view(file.data(), file.size()), false, read), ElementsAre());
  EXPECT_EQ(Held(read, PadKey::kDefaultMasterKey), kBankMasterKey);
  // As in any key file, the master key alone gives the double one too.
  EXPECT_EQ(Held(read, PadKey::kDefaultMasterKeyDouble), Hex("2C25F0F978EC054B 2C25F0F978EC054B"));
  EXPECT_EQ(Held(read, PadKey::kSessionMasterKeyTriple), kBankSessionMasterKeyTriple);
}

}  // namespace
}  // namespace torvadex
