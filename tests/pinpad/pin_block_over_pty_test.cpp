// The PIN block request and the master key download through the system serial driver on a
// pseudo-terminal, with the simulated PIN pad on the other side: the block that comes back is
// decrypted with OpenSSL and must hold the PIN and the account field.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "keys/public_test_keys.h"
#include "pinpad/pin_pad_port.h"
#include "tests/pinpad/openssl_des.h"
#include "tests/pinpad/pad_over_pty.h"
#include "tests/pinpad/pad_test_support.h"

namespace {

using torvadex::KeyRing;
using torvadex::PinPadPort;
using torvadex::testing::CodesOf;
using torvadex::testing::Decrypted;
using torvadex::testing::Encrypted;
using torvadex::testing::Frame;
using torvadex::testing::Hex;
using torvadex::testing::HexText;
using torvadex::testing::Join;
using torvadex::testing::Nib;
using torvadex::testing::PadOverPty;

using torvadex::testing::Bytes;

constexpr int kTimeOut = 5;

Bytes Xor(Bytes a, const Bytes& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] ^= b.at(i);
  return a;
}

// The simulated pad with the PIN block request on top.
class PinBlockPad : public PadOverPty {
 protected:
  int PinBlock(int desType, int masterKeyId, int workKeyId, const Bytes& encryptedWorkKey, const std::string& account,
               Bytes& block) {
    std::array<char, PinPadPort::kPinBlockTextBytes> text{};
    const std::string workKey = HexText(encryptedWorkKey);
    const int result = port_.GetEncryptedPinBlock(desType, 1, 4, masterKeyId, workKeyId, workKey.c_str(), account.c_str(),
                                                  text, kPortName, 9600, kTimeOut);
    block = Hex(text.data());
    return result;
  }
};

const Bytes kWorkKey = Hex("0123456789ABCDEF");
const Bytes kWorkKey3 = Hex("0123456789ABCDEF FEDCBA9876543210 89ABCDEF01234567");
// The pad as delivered holds the public test key.
const Bytes kDelivered(torvadex::PublicTestKey(torvadex::PadKey::kDefaultMasterKey).begin(),
                       torvadex::PublicTestKey(torvadex::PadKey::kDefaultMasterKey).end());

struct Vector {
  std::string account;
  Bytes accountField;
  Bytes clearBlock;
};
// The published format 0 examples for the PIN 1234.
const Vector kVector1 = {"5432101234567891", Hex("0000210123456789"), Hex("041215FEDCBA9876")};
const Vector kVector2 = {"43219876543210987", Hex("0000987654321098"), Hex("0412AC89ABCDEF67")};
const Bytes kPinField = Hex("041234FFFFFFFFFF");

struct Request {
  const char* name;
  int desType;
  int masterSlot;  // where the scenario puts the master key
  Bytes master;
  int masterKeyId;
  int workKeyId;
  Bytes workKey;
  Vector vector;
};

// Test listings show a case by its name, not by the bytes of its keys.
void PrintTo(const Request& request, std::ostream* out) { *out << request.name; }

class PinBlockOverPty : public PinBlockPad, public ::testing::WithParamInterface<Request> {};

TEST_P(PinBlockOverPty, BlockHoldsThePinAndTheAccountField) {
  const Request& r = GetParam();
  Start("model pinpad pin=1234 key=" + std::to_string(r.masterSlot) + ":" + HexText(r.master));
  const Bytes encryptedWorkKey = Encrypted(r.master, r.workKey);
  Bytes block;
  ASSERT_EQ(PinBlock(r.desType, r.masterKeyId, r.workKeyId, encryptedWorkKey, r.vector.account, block), 0);
  const Bytes clear = Decrypted(r.workKey, block);
  EXPECT_EQ(clear, r.vector.clearBlock);
  EXPECT_EQ(Xor(clear, r.vector.accountField), kPinField);

  // What the real driver put on the line, byte for byte.
  const std::string master = Nib({static_cast<uint8_t>(r.masterSlot)});
  const std::string work = Nib({static_cast<uint8_t>(r.workKeyId)});
  const std::string field = r.vector.account.substr(r.vector.account.size() - 13, 12);
  EXPECT_EQ(Received(), Join({Frame(r.desType == 1 ? "V2" : "V1"), Frame("S" + master + work + Nib(encryptedWorkKey)),
                              Frame("A" + master + work), Frame("N04"), Frame("I03" + field)}));
}

INSTANTIATE_TEST_SUITE_P(
    DesTypes, PinBlockOverPty,
    ::testing::Values(Request{"SingleDes", 1, 7, Hex("1F2E3D4C5B6A7988"), 7, 2, kWorkKey, kVector1},
                      Request{"TripleDes", 2, 9, Hex("0011223344556677 8899AABBCCDDEEFF 0F1E2D3C4B5A6978"), 3, 4,
                              kWorkKey3, kVector2}),
    [](const ::testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// A downloaded master key is what the next working key is decrypted under; once it is in, the
// delivered key it replaced no longer opens the slot.
TEST_F(PinBlockPad, DownloadedMasterKeysServeTheNextRequest) {
  struct Download {
    int desType;
    int keyId;
    Bytes master;
    Bytes workKey;
    int workKeyId;
    Vector vector;
  };
  const std::vector<Download> downloads = {
      {1, 1, Hex("7A6B5C4D3E2F1001"), kWorkKey, 0, kVector1},
      {2, 2, Hex("1122334455667788 99AABBCCDDEEFF00 0123456789ABCDEF"), kWorkKey3, 5, kVector2},
  };
  // Triple-length key 2 holds the delivered key three times, which the download names.
  Start("model pinpad pin=1234 key=6:" + HexText(Join({kDelivered, kDelivered, kDelivered})));
  for (const Download& d : downloads) {
    SCOPED_TRACE(d.desType);
    const std::string master = HexText(d.master);
    KeyRing first = Keys();
    EXPECT_EQ(port_.DownloadMasterKey(first, d.desType, d.keyId, master.c_str(), kPortName, 9600, kTimeOut), 1);
    Bytes block;
    ASSERT_EQ(PinBlock(d.desType, d.keyId, d.workKeyId, Encrypted(d.master, d.workKey), d.vector.account, block), 0);
    EXPECT_EQ(Decrypted(d.workKey, block), d.vector.clearBlock);
    KeyRing second = Keys();
    EXPECT_EQ(port_.DownloadMasterKey(second, d.desType, d.keyId, master.c_str(), kPortName, 9600, kTimeOut), -1);
  }
  Received();
}

TEST_F(PinBlockPad, CancelledEntryEndsWithClear) {
  Start("model pinpad fault=abort typing=50");
  Bytes block;
  EXPECT_EQ(PinBlock(1, 1, 2, Encrypted(kDelivered, kWorkKey), kVector1.account, block), -1);
  const Bytes received = Received();
  const Bytes clear = Frame("C");
  ASSERT_GE(received.size(), clear.size());
  EXPECT_EQ(Bytes(received.end() - static_cast<long>(clear.size()), received.end()), clear);
}

TEST_F(PinBlockPad, ResetPinPad) {
  Start("model pinpad");
  EXPECT_EQ(port_.ResetPinPad(kPortName, 9600, kTimeOut), 1);
  EXPECT_EQ(Received(), Frame("R"));
}

}  // namespace
