// The keys of one call: the store read once, at the first key asked for and only then, and the
// first key missing named with why the store could not be read.
#include "keys/key_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>

#include "tests/support/bank_keys.h"

namespace torvadex {
namespace {

// A store whose answers are fixed by its constructor. It hands over the master key even when it
// also reports a problem, so a test can have both at once.
class CountingStore final : public KeyStore {
 public:
  explicit CountingStore(std::string problem = {}, bool outOfMemory = false)
      : problem_(std::move(problem)), outOfMemory_(outOfMemory) {}
  std::string Read(KeySet& keys) const override {
    // Counted before the throw, so a read that runs out of memory is counted too.
    ++reads_;
    if (outOfMemory_) throw std::bad_alloc();
    keys.Put(PadKey::kDefaultMasterKey, testing::kBankMasterKey);
    return problem_;
  }
  int Reads() const { return reads_; }

 private:
  std::string problem_;
  bool outOfMemory_;
  // Mutable because Read is const in the KeyStore interface.
  mutable std::atomic<int> reads_{0};
};

TEST(KeyRing, ReadsTheStoreOnceAtTheFirstKey) {
  const CountingStore store;
  {
    KeyRing keys(store);
    EXPECT_EQ(store.Reads(), 0) << "a call that needs no key reads no store";
    const uint8_t* master = keys.Find(PadKey::kDefaultMasterKey);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(master, master + 8), testing::kBankMasterKey);
    // Index 8 is one past the key's eight bytes, so the ring's storage must hold a zero there.
    EXPECT_EQ(master[8], 0) << "the key is a terminated text too";
    // The triple key is asked for before the double one; Missing() below must keep the first name
    // although the second is missing as well.
    EXPECT_EQ(keys.Find(PadKey::kSessionMasterKeyTriple), nullptr);
    EXPECT_EQ(keys.Find(PadKey::kDefaultMasterKeyDouble), nullptr);
    EXPECT_EQ(store.Reads(), 1);
    EXPECT_EQ(keys.Missing(), "SESSION_MASTER_KEY_TRIPLE is not installed");
  }
  KeyRing next(store);
  next.Find(PadKey::kDefaultMasterKey);
  EXPECT_EQ(store.Reads(), 2) << "each call reads the store afresh";
  EXPECT_EQ(next.Missing(), "");
}

TEST(KeyRing, MissingKeyCarriesTheStoresProblem) {
  const CountingStore store("/etc/torvadex/keys is not root's alone");
  KeyRing keys(store);
  // The store does give the master key here, yet the double key stays missing: ReadKeyFile makes
  // one from the other, the ring does not.
  EXPECT_EQ(keys.Find(PadKey::kDefaultMasterKeyDouble), nullptr);
  EXPECT_EQ(keys.Missing(), "DEFAULT_MASTER_KEY_DOUBLE is not installed: /etc/torvadex/keys is not root's alone");
}

TEST(KeyRing, AStoreWithoutMemoryGivesNoKey) {
  const CountingStore store({}, true);
  KeyRing keys(store);
  // The bad_alloc must not leave Find. Missing() stays empty in this case, so a caller that gets
  // null has to ask RanOutOfMemory() to learn why.
  EXPECT_EQ(keys.Find(PadKey::kDefaultMasterKey), nullptr);
  EXPECT_TRUE(keys.RanOutOfMemory());
  EXPECT_EQ(keys.Missing(), "");
}

}  // namespace
}  // namespace torvadex
