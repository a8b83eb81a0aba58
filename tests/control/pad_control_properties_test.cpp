#include <gtest/gtest.h>

#include <array>
#include <string>

#include "secret/secure_wipe.h"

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
  std::wstring written;  // exactly these characters
  std::wstring read;
};

TEST_F(PropertyStoreTest, TextIsStoredWhole) {
  const TextCase cases[] = {
      {"plain", L"0123456789ABCDEF", L"0123456789ABCDEF"},
      {"empty", L"", L""},
      {"beyond the 8-bit range", L"\u00e9\u4e2d", L"\u00e9\u4e2d"},
      {"ASCII to its last character", L"\u0001 ~\u007f", L"\u0001 ~\u007f"},
      {"the first character past ASCII", L"\u0080", L"\u0080"},
      {"ASCII with one other character last", L"6217001234567890128\u00e9", L"6217001234567890128\u00e9"},
      {"beyond the basic plane", L"\U0001F4B3 12", L"\U0001F4B3 12"},
      {"an unpaired surrogate", std::wstring(L"A") + wchar_t{0xD800} + L"B", L"A\uFFFDB"},
  };
  for (const TextMember& member : kTextMembers) {
    for (const TextCase& c : cases) {
      WriteText(control_.get(), member.put, L"previous");
      WriteText(control_.get(), member.put, c.written);
      EXPECT_EQ(ReadText(control_.get(), member.get), c.read) << member.name << ": " << c.what;
    }
  }
}

// A device gets a zero-terminated text: one with a NUL would reach it cut short, so the put is
// refused and the property keeps what it held, as a number out of range does.
TEST_F(PropertyStoreTest, TextHoldingANulIsRefused) {
  const struct {
    const char* what;
    std::wstring written;
  } cases[] = {
      {"embedded NUL", std::wstring(L"a\0b", 3)},
      {"leading NUL", std::wstring(L"\0CD", 3)},
      {"trailing NUL", std::wstring(L"1234\0", 5)},
      {"NUL alone", std::wstring(1, L'\0')},
      {"NUL after a character past ASCII", std::wstring(L"\u00e9\0x", 3)},
  };
  for (const TextMember& member : kTextMembers) {
    for (const auto& c : cases) {
      WriteText(control_.get(), member.put, L"previous");
      const UniqueBstr value = MakeBstr(c.written);
      EXPECT_EQ((control_.get()->*member.put)(value.get()), E_INVALIDARG) << member.name << ": " << c.what;
      EXPECT_EQ(ReadText(control_.get(), member.get), L"previous") << member.name << ": " << c.what;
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

// Key texts, PINs and account numbers must not outlive their property in freed memory. The
// secret lives outside every heap (static storage; the fixture itself is on the heap) except in
// the control's own copies, and the test's string is overwritten before it is freed. The tail
// is searched, in both the automation form and the 8-bit form the object keeps: a freed block's
// first bytes hold the heap's own bookkeeping.
constexpr size_t kSecretLength = 48;
std::array<wchar_t, kSecretLength> secret_;

class SecretTest : public ::testing::Test {
 protected:
  static constexpr size_t kLength = kSecretLength;
  static constexpr size_t kTail = 32;

  void SetUp() override {
    for (size_t i = 0; i < kLength; ++i) secret_[i] = L"0123456789ABCDEF"[(i * 7 + 3) % 16];
  }
  void PutSecret(TextSetter put) {
    BSTR text = SysAllocStringLen(secret_.data(), kLength);
    ASSERT_EQ((control_.get()->*put)(text), S_OK);
    SecureWipe(text, SysStringByteLen(text));
    SysFreeString(text);
  }
  bool HeapsHoldWide() { return HeapsHold(secret_.data() + kLength - kTail, kTail * sizeof(wchar_t)); }
  bool HeapsHoldEither() { return HeapsHoldWide() || HeapsHoldAnsi(); }
  bool HeapsHoldAnsi() {
    std::array<char, kTail> narrow;
    for (size_t i = 0; i < kTail; ++i) narrow[i] = static_cast<char>(secret_[kLength - kTail + i]);
    return HeapsHold(narrow.data(), narrow.size());
  }

  ComPtr<Ivadex> control_ = NewControl();
};

TEST_F(SecretTest, ReplacedTextIsOverwritten) {
  for (const TextMember& member : kTextMembers) {
    PutSecret(member.put);
    ASSERT_TRUE(HeapsHoldAnsi()) << member.name << ": the search must see the stored text";
    WriteText(control_.get(), member.put, L"next");
    EXPECT_FALSE(HeapsHoldEither()) << member.name << " after a put";
    PutSecret(member.put);
    ASSERT_EQ((control_.get()->*member.put)(nullptr), S_OK);
    EXPECT_FALSE(HeapsHoldEither()) << member.name << " after a null put";
  }
}

TEST_F(SecretTest, DestroyedObjectLeavesNoText) {
  PutSecret(&Ivadex::put_cMkey);
  UniqueBstr copy;
  ASSERT_EQ(control_->get_cMkey(copy.put()), S_OK);  // a get's conversions leave nothing either
  SecureWipe(copy.get(), SysStringByteLen(copy.get()));
  copy.reset();
  control_.reset();
  EXPECT_FALSE(HeapsHoldEither());
}

// The consumed text and its 8-bit copy are both gone after the method, here one whose port
// can't be opened.
TEST_F(SecretTest, ConsumedTextAndItsCopyAreOverwritten) {
  ASSERT_EQ(control_->put_iComPort(12), S_OK);
  PutSecret(&Ivadex::put_cComData);
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_FALSE(HeapsHoldWide());
  EXPECT_FALSE(HeapsHoldAnsi());
}

}  // namespace
}  // namespace torvadex::testing
