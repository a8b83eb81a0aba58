// The product-level measurements that need a Windows program, each printed as key=value lines
// for bench/run_bench.sh, which starts the simulated devices and makes the table:
//   product_bench reset <port> <count>            the bare floor of a ResetPinPad round trip
//   product_bench card <port> <count> <rounds> <server pid>
//                                                 ReadWebMsr against the bare card read, rounds
//                                                 alternating, wall and CPU time per read (CPU of
//                                                 this process and of its Wine server)
//   product_bench names <count> <rounds>          the control's GetIDsOfNames against the type
//                                                 information's, in exact and other case
//   product_bench silent <port> <seconds> <server pid>
//                                                 CPU share of a ResetPinPad waiting on silence
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/win32/bare_port.h"
#include "bench/win32/bench_clock.h"
#include "bench/win32/control_client.h"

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

int Reset(const char* port, int count) {
  if (!torvadex::bench::BareReset(port)) Fail("bare reset: no acknowledgement");  // warm-up
  const Cost cost = Measure([&] {
    for (int i = 0; i < count; ++i) {
      if (!torvadex::bench::BareReset(port)) Fail("bare reset: no acknowledgement");
    }
  });
  std::printf("bare_reset_us=%.1f\n", cost.wall * 1e6 / count);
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

}  // namespace

int main(int argc, char** argv) {
  torvadex::bench::ComApartment apartment;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "reset" && argc == 4) return Reset(argv[2], std::atoi(argv[3]));
  if (command == "card" && argc == 6) {
    return Card(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::strtoul(argv[5], nullptr, 10));
  }
  if (command == "names" && argc == 4) return Names(std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "silent" && argc == 5) {
    return Silent(argv[2], static_cast<short>(std::atoi(argv[3])), std::strtoul(argv[4], nullptr, 10));
  }
  std::fprintf(stderr, "usage: product_bench reset|card|names|silent ... (see the source)\n");
  return 2;
}
