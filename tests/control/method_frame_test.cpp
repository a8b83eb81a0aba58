#include "control/method_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/control/control_test_support.h"
#include "tests/support/scripted_serial_device.h"

// The frame on its own, with a stand-in device class, for the parts the bound methods don't
// reach yet: result areas, two consumed texts, the refusals before any exchange, results that
// can't be delivered, and when the property lock is held.
namespace torvadex::testing {
namespace {

struct ProbeDevice {
  explicit ProbeDevice(SerialDevice& serial) : serial(serial) {}
  SerialDevice& serial;
};

std::unique_ptr<SerialDevice> MakeScripted() { return std::make_unique<ScriptedSerialDevice>(); }
std::unique_ptr<SerialDevice> MakeNothing() { return nullptr; }

std::wstring Read(const TextProperty& property) {
  BSTR text = nullptr;
  EXPECT_EQ(property.Get(&text), S_OK);
  std::wstring characters(text, SysStringLen(text));
  SysFreeString(text);
  return characters;
}

// Whether another thread could take the lock now (a thread may not try a mutex it holds).
bool FreeForOthers(std::mutex& lock) {
  return std::async(std::launch::async, [&lock] {
           if (!lock.try_lock()) return false;
           lock.unlock();
           return true;
         }).get();
}

class MethodFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workKey_.Put(L"0123456789ABCDEF");
    account_.Put(L"6222021234567890");
    pin_.Put(L"old pin");
    track_.Put(L"old track");
  }

  MethodContext Context(short comPort = 1, SerialDeviceFactory factory = MakeScripted) {
    comPort_ = comPort;
    return {properties_, comPort_, status_, factory, {}};
  }

  std::mutex properties_;
  short comPort_ = 1;
  short status_ = 99;
  short length_ = 7;
  TextProperty workKey_, account_, pin_, track_;
};

TEST_F(MethodFrameTest, SuccessStoresEveryResultAreaAndConsumesTheTexts) {
  {
    MethodFrame frame(Context(3));
    const char* key = frame.Consume(workKey_);
    const char* account = frame.Consume(account_);
    char* pin = frame.Deliver(pin_, 10, &length_);
    char* track = frame.Deliver(track_, 150);
    const HRESULT result = frame.Run<ProbeDevice>([&](ProbeDevice&) {
      EXPECT_STREQ(key, "0123456789ABCDEF");
      EXPECT_STREQ(account, "6222021234567890");
      EXPECT_STREQ(frame.PortName(), "COM3");
      EXPECT_TRUE(std::all_of(pin, pin + 10, [](char c) { return c == 0; }));
      EXPECT_TRUE(std::all_of(track, track + 150, [](char c) { return c == 0; }));
      std::strcpy(pin, "9876");
      std::strcpy(track, "6222=2512");
      return 0;
    });
    EXPECT_EQ(result, S_OK);
  }
  EXPECT_EQ(status_, STATUS_OK);
  EXPECT_EQ(Read(pin_), L"9876");
  EXPECT_EQ(length_, 4);
  EXPECT_EQ(Read(track_), L"6222=2512");
  EXPECT_EQ(Read(workKey_), L"");
  EXPECT_EQ(Read(account_), L"");
}

// Any result but -1 is a success; an empty area replaces the property with an empty text.
TEST_F(MethodFrameTest, StatusFollowsTheOperationResult) {
  const struct {
    int result;
    short status;
    const wchar_t* pin;
  } cases[] = {{0, STATUS_OK, L""}, {1, STATUS_OK, L""}, {5, STATUS_OK, L""}, {-1, STATUS_FAILED, L"old pin"},
               {-2, STATUS_OK, L""}};
  for (const auto& c : cases) {
    pin_.Put(L"old pin");
    {
      MethodFrame frame(Context());
      frame.Deliver(pin_, 10);
      EXPECT_EQ(frame.Run<ProbeDevice>([&](ProbeDevice&) { return c.result; }), S_OK);
    }
    EXPECT_EQ(status_, c.status) << "result " << c.result;
    EXPECT_EQ(Read(pin_), c.pin) << "result " << c.result;
  }
}

TEST_F(MethodFrameTest, FailureKeepsResultsAndStillConsumesTheTexts) {
  {
    MethodFrame frame(Context());
    frame.Consume(workKey_);
    frame.Consume(account_);
    char* pin = frame.Deliver(pin_, 10, &length_);
    EXPECT_EQ(frame.Run<ProbeDevice>([&](ProbeDevice&) {
      std::strcpy(pin, "12");
      return -1;
    }),
              S_OK);
  }
  EXPECT_EQ(status_, STATUS_FAILED);
  EXPECT_EQ(Read(pin_), L"old pin");
  EXPECT_EQ(length_, 7);
  EXPECT_EQ(Read(workKey_), L"");
  EXPECT_EQ(Read(account_), L"");
}

// An operation that fills its area to the last byte still yields a terminated text.
TEST_F(MethodFrameTest, ResultTextEndsWithinItsArea) {
  {
    MethodFrame frame(Context());
    char* pin = frame.Deliver(pin_, 10, &length_);
    frame.Run<ProbeDevice>([&](ProbeDevice&) {
      std::memset(pin, '5', 10);
      return 0;
    });
  }
  EXPECT_EQ(Read(pin_), L"555555555");
  EXPECT_EQ(length_, 9);
}

// Bindings read under the lock, the exchange runs without it, and publishing takes it again.
TEST_F(MethodFrameTest, HoldsThePropertyLockExceptDuringTheExchange) {
  {
    MethodFrame frame(Context());
    frame.Consume(workKey_);
    frame.Deliver(pin_, 10);
    EXPECT_FALSE(FreeForOthers(properties_)) << "while the binding reads its inputs";
    EXPECT_EQ(Read(workKey_), L"") << "consumed as soon as it is read";
    frame.Run<ProbeDevice>([&](ProbeDevice&) {
      EXPECT_TRUE(FreeForOthers(properties_)) << "during the exchange";
      return 0;
    });
    EXPECT_FALSE(FreeForOthers(properties_)) << "while the results are published";
  }
  EXPECT_TRUE(FreeForOthers(properties_));
}

// A result text that can't become an automation string fails the method, and no result is
// replaced: the first area's text is not stored when the second one fails.
TEST_F(MethodFrameTest, ResultThatCannotBeDeliveredFailsTheMethod) {
  for (const int granted : {0, 1}) {
    std::optional<FailingTaskAllocator> noMemory;
    {
      MethodFrame frame(Context());
      frame.Consume(workKey_);
      char* pin = frame.Deliver(pin_, 10, &length_);
      char* track = frame.Deliver(track_, 150);
      EXPECT_EQ(frame.Run<ProbeDevice>([&](ProbeDevice&) {
        std::strcpy(pin, "9876");
        std::strcpy(track, "6222=2512");
        noMemory.emplace(granted);
        return 0;
      }),
                S_OK);
      noMemory.reset();
    }
    EXPECT_EQ(status_, STATUS_FAILED) << granted << " strings granted";
    EXPECT_EQ(Read(pin_), L"old pin") << granted << " strings granted";
    EXPECT_EQ(length_, 7) << granted << " strings granted";
    EXPECT_EQ(Read(track_), L"old track") << granted << " strings granted";
    EXPECT_EQ(Read(workKey_), L"") << granted << " strings granted";
  }
}

// Refusals before the exchange: the operation never runs, the status reads failed, and every
// text bound for consumption is still emptied.
struct Bound {
  TextProperty texts[3];
  TextProperty result;
};

TEST(MethodFrameRefusalTest, NothingIsExchangedWhenTheFrameCannotBeBuilt) {
  const struct {
    const char* what;
    HRESULT expected;
    SerialDeviceFactory factory;
    void (*bind)(MethodFrame&, Bound&);
    int consumed;
    bool permitted = true;
  } cases[] = {
      {"no device", E_OUTOFMEMORY, MakeNothing, [](MethodFrame& f, Bound& b) { f.Consume(b.texts[0]); }, 1},
      // The site lock's refusal is no error: S_OK, as after any failed exchange.
      {"refused by the gate", S_OK, MakeScripted,
       [](MethodFrame& f, Bound& b) {
         f.Consume(b.texts[0]);
         f.Consume(b.texts[1]);
         f.Deliver(b.result, 10);
       },
       2, false},
      {"a third text", E_UNEXPECTED, MakeScripted,
       [](MethodFrame& f, Bound& b) {
         for (TextProperty& text : b.texts) f.Consume(text);
       },
       3},
      {"a third area", E_UNEXPECTED, MakeScripted,
       [](MethodFrame& f, Bound& b) {
         f.Consume(b.texts[0]);
         for (int i = 0; i < 3; ++i) f.Deliver(b.result, 10);
       },
       1},
      {"an area beyond the largest", E_UNEXPECTED, MakeScripted,
       [](MethodFrame& f, Bound& b) {
         f.Consume(b.texts[0]);
         f.Deliver(b.result, MethodFrame::kLargestArea + 1);
       },
       1},
  };
  for (const auto& c : cases) {
    Bound bound;
    for (TextProperty& text : bound.texts) text.Put(L"input");
    bound.result.Put(L"old result");
    std::mutex properties;
    const short comPort = 1;
    short status = STATUS_OK;
    bool ran = false;
    {
      MethodFrame frame({properties, comPort, status, c.factory, [&](short) { return c.permitted; }});
      c.bind(frame, bound);
      EXPECT_EQ(frame.Run<ProbeDevice>([&](ProbeDevice&) {
        ran = true;
        return 0;
      }),
                c.expected)
          << c.what;
    }
    EXPECT_FALSE(ran) << c.what;
    EXPECT_EQ(status, STATUS_FAILED) << c.what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Read(bound.texts[i]), i < c.consumed ? L"" : L"input") << c.what << ", text " << i;
    }
    EXPECT_EQ(Read(bound.result), L"old result") << c.what;
  }
}

// The gate is asked once, for the port the call names as it starts, and without the property
// lock (it may call into the host, which may call back into the object).
TEST_F(MethodFrameTest, GateIsAskedWithoutTheLockForThePortTheCallStartedWith) {
  std::vector<short> asked;
  bool lockFree = false;
  {
    MethodContext context = Context(7);
    context.permits = [&](short port) {
      asked.push_back(port);
      lockFree = FreeForOthers(properties_);
      return true;
    };
    MethodFrame frame(context);
    comPort_ = 9;  // a change after the call began does not move it to another port
    EXPECT_EQ(frame.Run<ProbeDevice>([&](ProbeDevice&) { return 0; }), S_OK);
  }
  EXPECT_EQ(asked, std::vector<short>{7});
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(status_, STATUS_OK);
}

}  // namespace
}  // namespace torvadex::testing
