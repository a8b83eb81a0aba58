// The product-level measurements that need a Windows program, each printed as key=value lines
// for bench/run_bench.sh, which starts the simulated devices and makes the table:
//   product_bench reset <port> <count> <rounds>   ResetPinPad from JScript run in this process
//                                                 against the bare exchange, rounds alternating
//   product_bench card <port> <count> <rounds> <server pid>
//                                                 ReadWebMsr against the bare card read, rounds
//                                                 alternating, wall and CPU time per read (CPU of
//                                                 this process and of its Wine server)
//   product_bench names <count> <rounds>          the control's GetIDsOfNames against the type
//                                                 information's, in exact and other case
//   product_bench silent <port> <seconds> <server pid>
//                                                 CPU share of a ResetPinPad waiting on silence
//   product_bench create <ProgID>                 the first creation of an object in this process
//   product_bench pinblock <port> <count> <rounds>
//                                                 Ansi98webGetDesKey against the same exchange of
//                                                 the PIN pad's classes on the bare port with its
//                                                 time-outs set once, rounds alternating
#include <windows.h>
#include <oleauto.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/win32/bare_port.h"
#include "bench/win32/bench_clock.h"
#include "bench/win32/control_client.h"
#include "bench/win32/script_loop.h"
#include "bench/win32/set_once_device.h"
#include "pinpad/pin_pad_port.h"

namespace {

using torvadex::bench::ControlClient;
using torvadex::bench::Cost;
using torvadex::bench::Measure;
using torvadex::bench::Median;

constexpr short kReaderTimeOut = 5;
constexpr short kBothTracks = 0;
constexpr short kStatusOk = 0;

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

// The method's round trip as a page's script makes it, against a pad that answers at once.
constexpr wchar_t kRoundTripScript[] = LR"(
function round(count) {
  for (var i = 0; i < count; i++) {
    pad.ResetPinPad();
    if (pad.iStatus != 0) return false;
  }
  return true;
})";
constexpr short kPadTimeOut = 5;

int Reset(const char* port, int count, int rounds) {
  ControlClient control;
  control.Put(L"iComPort", static_cast<short>(std::atoi(port + 3)));
  control.Put(L"iTimeOut", kPadTimeOut);
  torvadex::bench::ScriptLoop script(control.Dispatch(), kRoundTripScript);
  const std::wstring round = L"round(" + std::to_wstring(count) + L")";
  const auto method = [&] {
    if (!script.Run(round)) Fail("ResetPinPad failed");
  };
  const auto bare = [&] {
    for (int i = 0; i < count; ++i) {
      if (!torvadex::bench::BareReset(port)) Fail("bare reset: no acknowledgement");
    }
  };
  if (!script.Run(L"round(1)") || !torvadex::bench::BareReset(port)) Fail("no acknowledgement");  // warm-up
  std::vector<double> method_us, bare_us;
  for (int r = 0; r < rounds; ++r) {
    method_us.push_back(Measure(method).wall * 1e6 / count);
    bare_us.push_back(Measure(bare).wall * 1e6 / count);
  }
  std::printf("method_reset_us=%.1f\nbare_reset_us=%.1f\n", Median(method_us), Median(bare_us));
  return 0;
}

int Card(const char* port, int count, int rounds, unsigned long serverPid) {
  ControlClient control;
  const int comNumber = std::atoi(port + 3);
  control.Put(L"iComPort", static_cast<short>(comNumber));
  control.Put(L"iTimeOut", kReaderTimeOut);
  control.Put(L"iTracknum", kBothTracks);
  const auto method = [&] {
    for (int i = 0; i < count; ++i) {
      control.Call(L"ReadWebMsr");
      if (control.Get(L"iStatus") != kStatusOk) Fail("ReadWebMsr failed");
    }
  };
  const auto bare = [&] {
    for (int i = 0; i < count; ++i) {
      if (!torvadex::bench::BareCardRead(port)) Fail("bare card read failed");
    }
  };
  method();  // warm-up: the type information, the first open of the port
  bare();
  std::vector<double> methodWall, methodCpu, bareWall, bareCpu;
  for (int round = 0; round < rounds; ++round) {
    const Cost m = Measure(method, serverPid);
    const Cost b = Measure(bare, serverPid);
    methodWall.push_back(m.wall * 1e6 / count);
    methodCpu.push_back(m.cpu * 1e6 / count);
    bareWall.push_back(b.wall * 1e6 / count);
    bareCpu.push_back(b.cpu * 1e6 / count);
  }
  std::printf("method_us=%.1f\nbare_us=%.1f\nmethod_cpu_us=%.1f\nbare_cpu_us=%.1f\n", Median(methodWall),
              Median(bareWall), Median(methodCpu), Median(bareCpu));
  return 0;
}

int Names(int count, int rounds) {
  ControlClient control;
  IDispatch* dispatch = control.Dispatch();
  ITypeInfo* info = nullptr;
  if (FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info))) Fail("GetTypeInfo failed");
  const auto lookups = [&](auto&& lookup, const wchar_t* name) {
    return Measure([&] {
      LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
      for (int i = 0; i < count; ++i) {
        DISPID id = 0;
        if (FAILED(lookup(names, &id))) Fail("GetIDsOfNames failed");
      }
    });
  };
  const auto byControl = [&](LPOLESTR* names, DISPID* id) {
    return dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
  };
  const auto byTypeInfo = [&](LPOLESTR* names, DISPID* id) { return info->GetIDsOfNames(names, 1, id); };
  for (const wchar_t* name : {L"iTimeOut", L"itimeout"}) {
    std::vector<double> control_us, typeinfo_us;
    for (int round = 0; round < rounds; ++round) {
      control_us.push_back(lookups(byControl, name).wall * 1e6 / count);
      typeinfo_us.push_back(lookups(byTypeInfo, name).wall * 1e6 / count);
    }
    const char* spelling = name[1] == L'T' ? "exact" : "other";
    std::printf("names_%s_control_us=%.3f\nnames_%s_typeinfo_us=%.3f\n", spelling, Median(control_us), spelling,
                Median(typeinfo_us));
  }
  info->Release();
  return 0;
}

int Silent(const char* port, short seconds, unsigned long serverPid) {
  ControlClient control;
  control.Put(L"iComPort", static_cast<short>(std::atoi(port + 3)));
  control.Put(L"iTimeOut", seconds);
  const Cost cost = Measure([&] { control.Call(L"ResetPinPad"); }, serverPid);
  if (control.Get(L"iStatus") == kStatusOk) Fail("the silent device answered");
  // What the same wait costs a program that only sleeps: Wine's own share.
  const Cost idle = Measure([&] { Sleep(static_cast<DWORD>(seconds) * 1000); }, serverPid);
  std::printf("silent_wall_s=%.3f\nsilent_cpu_ms=%.3f\nidle_wall_s=%.3f\nidle_cpu_ms=%.3f\n", cost.wall,
              cost.cpu * 1e3, idle.wall, idle.cpu * 1e3);
  return 0;
}

// The first object of a ProgID in this process, as a page's script makes it: the class looked up
// by name, the module and what it imports loaded, the object made. Modules don't all unload
// again (the Dictionary's never does under Wine), so each creation has a process of its own.
int Create(const char* progId) {
  const std::wstring name(progId, progId + std::strlen(progId));
  const Cost cost = Measure([&] {
    CLSID clsid{};
    IUnknown* object = nullptr;
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)))) {
      Fail("no object made (is torvadex.dll registered?)");
    }
    object->Release();
  });
  std::printf("create_us=%.1f\n", cost.wall * 1e6);
  return 0;
}

// The pad's key 7 holds the simulator's test master key; the working key is the simulator's test
// key under it.
constexpr short kMasterSlot = 7;
constexpr short kWorkSlot = 2;
constexpr short kSingleDes = 1;
constexpr short kPinLength = 4;
constexpr wchar_t kWorkKey[] = L"4E9A4E20935D5DE7";
constexpr wchar_t kAccount[] = L"6217001234567890128";
constexpr size_t kPinBlockText = 16;

int PinBlock(const char* port, int count, int rounds) {
  ControlClient control;
  control.Put(L"iComPort", static_cast<short>(std::atoi(port + 3)));
  control.Put(L"iDesType", kSingleDes);
  control.Put(L"iMkeyId", kMasterSlot);
  control.Put(L"iWkeyId", kWorkSlot);
  control.Put(L"iDesPinLength", kPinLength);
  control.Put(L"iPadTimes", 1);
  const auto method = [&] {
    for (int i = 0; i < count; ++i) {
      control.PutText(L"cWorkKey", kWorkKey);
      control.PutText(L"cAccount", kAccount);
      control.Call(L"Ansi98webGetDesKey");
      if (control.Get(L"iStatus") != kStatusOk || control.GetText(L"cEncryPtedPin").size() != kPinBlockText) {
        Fail("Ansi98webGetDesKey failed");
      }
    }
  };
  torvadex::bench::SetOnceDevice device;
  torvadex::PinPadPort pad(device);
  const std::string workKey(std::begin(kWorkKey), std::end(kWorkKey) - 1);
  const std::string account(std::begin(kAccount), std::end(kAccount) - 1);
  const auto bare = [&] {
    for (int i = 0; i < count; ++i) {
      std::array<char, torvadex::PinPadPort::kPinBlockTextBytes> block{};
      if (pad.GetEncryptedPinBlock(kSingleDes, 1, kPinLength, kMasterSlot, kWorkSlot, workKey.c_str(), account.c_str(),
                                   block, port, 9600, 5) != 0 ||
          std::strlen(block.data()) != kPinBlockText) {
        Fail("bare PIN block request failed");
      }
    }
  };
  method();  // warm-up
  bare();
  std::vector<double> method_us, bare_us;
  for (int round = 0; round < rounds; ++round) {
    method_us.push_back(Measure(method).wall * 1e6 / count);
    bare_us.push_back(Measure(bare).wall * 1e6 / count);
  }
  std::printf("pinblock_method_us=%.1f\npinblock_bare_us=%.1f\n", Median(method_us), Median(bare_us));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  torvadex::bench::ComApartment apartment;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "reset" && argc == 5) return Reset(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (command == "card" && argc == 6) {
    return Card(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::strtoul(argv[5], nullptr, 10));
  }
  if (command == "names" && argc == 4) return Names(std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "silent" && argc == 5) {
    return Silent(argv[2], static_cast<short>(std::atoi(argv[3])), std::strtoul(argv[4], nullptr, 10));
  }
  if (command == "create" && argc == 3) return Create(argv[2]);
  if (command == "pinblock" && argc == 5) return PinBlock(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  std::fprintf(stderr, "usage: product_bench reset|card|names|silent|create|pinblock ... (see the source)\n");
  return 2;
}
