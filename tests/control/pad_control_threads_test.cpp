#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/method_frame.h"
#include "tests/control/control_test_support.h"
#include "tests/support/simulated_device.h"

// One object called from several threads of the multithreaded apartment at once, as a
// free-threaded client may: against simulated devices on two ports, and against a device that
// holds a method in its exchange. The program runs with Wine's heap checking on, and a heap
// report fails it. gtest's assertions are not thread-safe in this build, so the worker threads
// only record what they saw and the test's own thread judges it.
namespace torvadex::testing {
namespace {

constexpr int kCardPort = 6;
constexpr int kPadPort = 7;
constexpr int kPropertyRounds = 20000;
constexpr int kMethodRounds = 8;
constexpr char kTrack2[] = "6222021234567890=2512";

// Joins the multithreaded apartment for as long as it lives.
class MultithreadedApartment {
 public:
  MultithreadedApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~MultithreadedApartment() {
    if (joined_) CoUninitialize();
  }
  bool Joined() const { return joined_; }

 private:
  const bool joined_;
};

// What one worker saw that it should not have, in its own words, for the test's thread to report.
struct Findings {
  std::vector<std::string> faults;
  int succeeded = 0;  // method calls that ended with core::kStatusOk
  void Add(const std::string& fault) {
    if (faults.size() < 5) faults.push_back(fault);
  }
};

// Values of distinct lengths and letters, so that a torn or mixed read can't pass for one.
std::vector<std::wstring> Texts(wchar_t first) {
  return {std::wstring(37, first), std::wstring(5, static_cast<wchar_t>(first + 1)),
          std::wstring(211, static_cast<wchar_t>(first + 2)), std::wstring(64, static_cast<wchar_t>(first + 3))};
}

bool OneOf(const std::wstring& value, const std::vector<std::wstring>& values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsTrackText(const std::wstring& text) {
  return text.size() < core::MethodFrame::kLargestArea &&
         std::all_of(text.begin(), text.end(), [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'='; });
}

std::string Narrow(const std::wstring& text) {
  std::string narrow(text.begin(), text.end());
  return narrow.size() > 40 ? narrow.substr(0, 40) + "..." : narrow;
}

std::wstring Get(Ivadex* control, TextGetter get, HRESULT& result) {
  BSTR text = nullptr;
  result = (control->*get)(&text);
  std::wstring characters(text == nullptr ? L"" : std::wstring(text, SysStringLen(text)));
  SysFreeString(text);
  return characters;
}

HRESULT Put(Ivadex* control, TextSetter put, const std::wstring& text) {
  BSTR value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  const HRESULT result = (control->*put)(value);
  SysFreeString(value);
  return result;
}

// Runs every worker on its own thread in the multithreaded apartment, all released at once.
std::vector<Findings> RunTogether(const std::vector<std::function<void(Findings&)>>& workers) {
  std::vector<Findings> findings(workers.size());
  std::atomic<size_t> ready{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < workers.size(); ++i) {
    threads.emplace_back([&, i] {
      MultithreadedApartment apartment;
      if (!apartment.Joined()) findings[i].Add("could not join the multithreaded apartment");
      ++ready;
      while (ready.load() < workers.size()) std::this_thread::yield();
      workers[i](findings[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return findings;
}

class ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(apartment_.Joined()); }

  MultithreadedApartment apartment_;
};

// Puts and gets of the same texts and numbers race each other and two threads running methods
// on two ports; the methods consume cComData and deliver the card's tracks meanwhile.
TEST_F(ThreadsTest, ConcurrentPropertiesAndMethodsStayConsistent) {
  SimulatedDevice::Options run;
  run.lingerMs = 30000;  // the run lasts until the device is destroyed
  run.maxSeconds = 120;
  SimulatedDevice reader(kCardPort, std::string("model cardreader swipe=0 track2=") + kTrack2, run);
  SimulatedDevice pad(kPadPort, "model pinpad", run);

  ComPtr<Ivadex> control = NewControl();
  ASSERT_EQ(control->put_iTimeOut(1), S_OK);  // a method that meets the other device fails soon
  ASSERT_EQ(control->put_iComPort(kCardPort), S_OK);
  Ivadex* shared = control.get();

  const std::vector<std::wstring> accounts = Texts(L'A');
  const std::vector<std::wstring> sent = Texts(L'a');
  const auto texts = [&](int offset) {
    return [&, offset](Findings& found) {
      for (int round = 0; round < kPropertyRounds; ++round) {
        const size_t pick = static_cast<size_t>(round + offset);
        HRESULT got = S_OK;
        if (Put(shared, &Ivadex::put_cAccount, accounts[pick % accounts.size()]) != S_OK) found.Add("put cAccount");
        if (Put(shared, &Ivadex::put_cComData, sent[pick % sent.size()]) != S_OK) found.Add("put cComData");
        const std::wstring account = Get(shared, &Ivadex::get_cAccount, got);
        if (got != S_OK || !OneOf(account, accounts)) found.Add("cAccount read " + Narrow(account));
        // SendComData consumes it: empty, or one of the texts.
        const std::wstring data = Get(shared, &Ivadex::get_cComData, got);
        if (got != S_OK || !(data.empty() || OneOf(data, sent))) found.Add("cComData read " + Narrow(data));
        // What the reads deliver: when both method threads meet on one port, the two handles
        // share its bytes, so only the kind of text is known.
        const std::wstring track = Get(shared, &Ivadex::get_cTrack2Data, got);
        if (got != S_OK || !IsTrackText(track)) found.Add("cTrack2Data read " + Narrow(track));
      }
    };
  };
  const auto numbers = [&](Findings& found) {
    for (int round = 0; round < kPropertyRounds; ++round) {
      short value = 0;
      if (shared->put_iBpPort(static_cast<short>(1 + round % 4)) != S_OK) found.Add("put iBpPort");
      if (shared->get_iBpPort(&value) != S_OK || value < 1 || value > 4) found.Add("iBpPort read " + std::to_string(value));
      if (shared->get_iStatus(&value) != S_OK || (value != core::kStatusOk && value != core::kStatusFailed)) {
        found.Add("iStatus read " + std::to_string(value));
      }
      if (shared->get_iComPort(&value) != S_OK || (value != kCardPort && value != kPadPort)) {
        found.Add("iComPort read " + std::to_string(value));
      }
    }
  };
  using Method = HRESULT (STDMETHODCALLTYPE Ivadex::*)();
  const auto methods = [&](short port, std::vector<Method> calls) {
    return [=](Findings& found) {
      for (int round = 0; round < kMethodRounds; ++round) {
        for (const Method call : calls) {
          short status = -1;
          if (shared->put_iComPort(port) != S_OK || (shared->*call)() != S_OK || shared->get_iStatus(&status) != S_OK) {
            found.Add("a method call did not return S_OK");
          }
          if (status != core::kStatusOk && status != core::kStatusFailed) found.Add("method outcome " + std::to_string(status));
          if (status == core::kStatusOk) ++found.succeeded;
        }
      }
    };
  };

  const std::vector<Findings> findings = RunTogether({
      texts(0),
      texts(1),
      numbers,
      methods(kCardPort, {&Ivadex::ReadWebMsr, &Ivadex::SendComData, &Ivadex::SelBpPort}),
      methods(kPadPort, {&Ivadex::ResetPinPad, &Ivadex::SendComData}),
  });
  for (size_t worker = 0; worker < findings.size(); ++worker) {
    for (const std::string& fault : findings[worker].faults) ADD_FAILURE() << "worker " << worker << ": " << fault;
  }
  // The devices were reached: most calls meet their own device and succeed.
  EXPECT_GT(findings[3].succeeded, 0) << "no method succeeded on COM" << kCardPort;
  EXPECT_GT(findings[4].succeeded, 0) << "no method succeeded on COM" << kPadPort;
  std::cout << "succeeded: " << findings[3].succeeded << " of " << 3 * kMethodRounds << " on COM" << kCardPort
            << ", " << findings[4].succeeded << " of " << 2 * kMethodRounds << " on COM" << kPadPort << "\n";
  control.reset();
}

// A device that holds the method in its first read until the test lets it go.
struct HeldExchange {
  std::atomic<bool> holding{false};
  std::promise<void> reading;
  std::promise<void> released;
};
HeldExchange* held = nullptr;

class HeldDevice final : public SerialDevice {
 public:
  bool Open(const char*, int32_t) override { return true; }
  size_t Write(const uint8_t*, size_t length, uint32_t) override { return length; }
  size_t Read(uint8_t*, size_t, ReadTimeouts, const std::stop_token&) override {
    if (!held->holding.exchange(true)) {
      held->reading.set_value();
      held->released.get_future().wait();
    }
    return 0;
  }
  void Close() override {}
};

std::unique_ptr<SerialDevice> MakeHeldDevice() { return std::make_unique<HeldDevice>(); }

// While one thread's method waits on its device, another thread's gets and puts answer at once:
// the property lock is not held through the exchange.
TEST_F(ThreadsTest, PropertiesAnswerWhileAMethodWaitsOnItsDevice) {
  HeldExchange exchange;
  held = &exchange;
  ComPtr<Ivadex> control;
  ASSERT_EQ(PadControl::CreateInstance(nullptr, IID_Ivadex, control.put_void(), MakeHeldDevice), S_OK);
  Ivadex* shared = control.get();
  ASSERT_EQ(shared->put_iStatus(core::kStatusOk), S_OK);

  std::future<short> method = std::async(std::launch::async, [shared] {
    MultithreadedApartment apartment;
    shared->ResetPinPad();
    short status = -1;
    shared->get_iStatus(&status);
    return status;
  });
  ASSERT_EQ(exchange.reading.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

  std::future<std::wstring> access = std::async(std::launch::async, [shared] {
    MultithreadedApartment apartment;
    short baud = 0;
    shared->get_iBaudRate(&baud);
    Put(shared, &Ivadex::put_cAccount, L"6222021234567890");
    HRESULT got = S_OK;
    return Get(shared, &Ivadex::get_cAccount, got) + L"/" + std::to_wstring(baud);
  });
  // Generous: the calls take microseconds; a lock held through the exchange never answers.
  const bool answered = access.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  exchange.released.set_value();
  ASSERT_TRUE(answered) << "a property access waited for the device";
  EXPECT_EQ(access.get(), L"6222021234567890/9600");
  EXPECT_EQ(method.get(), core::kStatusFailed) << "the held read brought nothing";
  control.reset();
  held = nullptr;
}

}  // namespace
}  // namespace torvadex::testing
