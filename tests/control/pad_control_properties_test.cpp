#include <gtest/gtest.h>

#include <string>

#include "tests/control/control_test_support.h"

namespace torvadex::testing {
namespace {

class PropertyStoreTest : public ::testing::Test {
 protected:
  ComPtr<Ivadex> control_ = NewControl();
};

TEST_F(PropertyStoreTest, NewObjectHoldsTheInitialValues) {
  for (const NumberMember& member : kNumberMembers) {
    EXPECT_EQ(ReadNumber(control_.get(), member.get), member.initial) << member.name;
  }
  for (const TextMember& member : kTextMembers) {
    EXPECT_EQ(ReadText(control_.get(), member.get), L"") << member.name;
  }
}

// Every property keeps its own value: a get or put wired to the wrong field shows here.
TEST_F(PropertyStoreTest, EachPropertyKeepsWhatWasWrittenToIt) {
  short value = -32768;
  for (const NumberMember& member : kNumberMembers) {
    EXPECT_EQ((control_.get()->*member.put)(value), S_OK) << member.name;
    value = static_cast<short>(value + 4099);
  }
  for (const TextMember& member : kTextMembers) {
    WriteText(control_.get(), member.put, L"text of " + Widen(member.name));
  }
  value = -32768;
  for (const NumberMember& member : kNumberMembers) {
    EXPECT_EQ(ReadNumber(control_.get(), member.get), value) << member.name;
    value = static_cast<short>(value + 4099);
  }
  for (const TextMember& member : kTextMembers) {
    EXPECT_EQ(ReadText(control_.get(), member.get),
              L"text of " + Widen(member.name))
        << member.name;
  }
}

TEST_F(PropertyStoreTest, NumbersTakeEverySixteenBitValueUnchecked) {
  for (const short value : {short{-32768}, short{-1}, short{0}, short{32767}}) {
    for (const NumberMember& member : kNumberMembers) {
      EXPECT_EQ((control_.get()->*member.put)(value), S_OK) << member.name;
      EXPECT_EQ(ReadNumber(control_.get(), member.get), value) << member.name;
    }
  }
}

TEST_F(PropertyStoreTest, NullOutPointerGivesEPointer) {
  for (const NumberMember& member : kNumberMembers) {
    EXPECT_EQ((control_.get()->*member.get)(nullptr), E_POINTER) << member.name;
  }
  for (const TextMember& member : kTextMembers) {
    EXPECT_EQ((control_.get()->*member.get)(nullptr), E_POINTER) << member.name;
  }
}

struct TextCase {
  const char* what;
  std::wstring written;  // exactly these characters, NULs included
  std::wstring read;
};

TEST_F(PropertyStoreTest, TextIsStoredUpToTheFirstNul) {
  const TextCase cases[] = {
      {"plain", L"0123456789ABCDEF", L"0123456789ABCDEF"},
      {"embedded NUL", std::wstring(L"AB\0CD", 5), L"AB"},
      {"leading NUL", std::wstring(L"\0CD", 3), L""},
      {"empty", L"", L""},
      {"beyond the 8-bit range", L"\u00e9\u4e2d", L"\u00e9\u4e2d"},
  };
  for (const TextMember& member : kTextMembers) {
    for (const TextCase& c : cases) {
      WriteText(control_.get(), member.put, L"previous");
      WriteText(control_.get(), member.put, c.written);
      EXPECT_EQ(ReadText(control_.get(), member.get), c.read) << member.name << ": " << c.what;
    }
  }
}

TEST_F(PropertyStoreTest, NullPutEmptiesTheProperty) {
  for (const TextMember& member : kTextMembers) {
    WriteText(control_.get(), member.put, L"1234");
    EXPECT_EQ((control_.get()->*member.put)(nullptr), S_OK) << member.name;
    EXPECT_EQ(ReadText(control_.get(), member.get), L"") << member.name;
  }
}

// The property owns its string alone: neither the caller's string after a put nor the copy a
// get handed out is the stored one.
TEST_F(PropertyStoreTest, PutAndGetExchangeCopies) {
  for (const TextMember& member : kTextMembers) {
    UniqueBstr written = MakeBstr(L"4321");
    ASSERT_EQ((control_.get()->*member.put)(written.get()), S_OK);
    written.get()[0] = L'X';
    written.reset();

    UniqueBstr first;
    ASSERT_EQ((control_.get()->*member.get)(first.put()), S_OK);
    UniqueBstr second;
    ASSERT_EQ((control_.get()->*member.get)(second.put()), S_OK);
    EXPECT_NE(first.get(), second.get()) << member.name << ": each get makes a new string";
    first.get()[0] = L'Y';
    first.reset();
    EXPECT_EQ(Characters(second.get()), L"4321") << member.name;
    EXPECT_EQ(ReadText(control_.get(), member.get), L"4321") << member.name;
  }
}

// Each put lets go of the string it replaces, and each get's copy belongs to the caller: a leak
// of either would grow the heap by about 20 MB here.
TEST_F(PropertyStoreTest, ManyWritesAndReadsDoNotGrowMemory) {
  const std::wstring text(1000, L'7');
  UniqueBstr value = MakeBstr(text);
  for (const TextMember& member : kTextMembers) {
    ASSERT_EQ((control_.get()->*member.put)(value.get()), S_OK);
    const size_t before = BusyHeapBytes();
    for (int i = 0; i < 10000; ++i) {
      ASSERT_EQ((control_.get()->*member.put)(value.get()), S_OK);
      UniqueBstr copy;
      ASSERT_EQ((control_.get()->*member.get)(copy.put()), S_OK);
    }
    const size_t after = BusyHeapBytes();
    EXPECT_LT(after, before + 256 * 1024) << member.name << ": " << before << " -> " << after;
  }
}

}  // namespace
}  // namespace torvadex::testing
