// Endurance: every method of the control many times against the simulated devices, and many
// property puts and gets, with the process's memory and handle count sampled before and after.
//   endurance_bench <card reader port> <PIN pad port> <calls per method> <property accesses>
// The card reader is "model cardreader swipe=0", the pad "model pinpad key=7:1F2E3D4C5B6A7988
// typing=0" (bench/run_bench.sh starts them). Prints key=value lines.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/win32/bench_clock.h"
#include "bench/win32/control_client.h"
#include "crypto/secure_wipe.h"
#include "pinpad/key_configuration.h"
#include "pinpad/nibble_codec.h"

namespace {

using torvadex::bench::ControlClient;

constexpr short kStatusOk = 0;

struct Sample {
  unsigned long long privateBytes;
  unsigned long long workingSet;
  DWORD handles;
};

Sample TakeSample() {
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return {memory.PrivateUsage, memory.WorkingSetSize, handles};
}

struct Method {
  const wchar_t* name;
  short port;
  void (*prepare)(ControlClient&);
};

// A master key download that leaves the pad as delivered: slot 1 is given the key it holds.
std::wstring DefaultMasterKeyHex() {
  char text[2 * torvadex::kDefaultMasterKeyChars + 1] = {};
  torvadex::BytesToText(text, reinterpret_cast<const uint8_t*>(torvadex::DefaultMasterKey),
                        torvadex::kDefaultMasterKeyChars, torvadex::kHexadecimalForm);
  std::wstring hex(text, text + 2 * torvadex::kDefaultMasterKeyChars);
  torvadex::SecureWipe(text, sizeof(text));
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: endurance_bench <card reader port> <PIN pad port> <calls> <accesses>\n");
    return 2;
  }
  const short readerPort = static_cast<short>(std::atoi(argv[1] + 3));
  const short padPort = static_cast<short>(std::atoi(argv[2] + 3));
  const int calls = std::atoi(argv[3]);
  const int accesses = std::atoi(argv[4]);
  torvadex::bench::ComApartment apartment;
  ControlClient control;
  control.Put(L"iTimeOut", 5);
  static std::wstring masterKey = DefaultMasterKeyHex();

  const Method methods[] = {
      {L"SelBpPort", readerPort, [](ControlClient& c) { c.Put(L"iBpPort", 2); }},
      {L"SendComData", readerPort, [](ControlClient& c) { c.PutText(L"cComData", L"\x1b" L"0"); }},
      {L"ReadWebMsr", readerPort, [](ControlClient& c) { c.Put(L"iTracknum", 0); }},
      {L"WriteWebMsr", readerPort,
       [](ControlClient& c) {
         c.PutText(L"cInput2Data", L"1234567890123456=4912101");
         c.PutText(L"cInput3Data", L"991234567890123456=0000000000000");
       }},
      {L"ResetPinPad", padPort, [](ControlClient&) {}},
      {L"DownMKey", padPort,
       [](ControlClient& c) {
         c.Put(L"iDesType", 1);
         c.Put(L"iMkeyId", 1);
         c.PutText(L"cMkey", masterKey.c_str());
       }},
      {L"Ansi98webGetDesKey", padPort,
       [](ControlClient& c) {
         c.Put(L"iDesType", 1);
         c.Put(L"iMkeyId", 7);
         c.Put(L"iWkeyId", 2);
         c.Put(L"iDesPinLength", 4);
         c.Put(L"iPadTimes", 1);
         c.PutText(L"cWorkKey", L"4E9A4E20935D5DE7");
         c.PutText(L"cAccount", L"6217001234567890128");
       }},
  };
  const auto run = [&](const Method& method) {
    control.Put(L"iComPort", method.port);
    method.prepare(control);
    control.Call(method.name);
    if (control.Get(L"iStatus") != kStatusOk) {
      std::fprintf(stderr, "%ls failed\n", method.name);
      std::exit(1);
    }
  };
  for (const Method& method : methods) run(method);  // warm-up: type information, first opens

  const Sample start = TakeSample();
  const double began = torvadex::bench::WallSeconds();
  for (const Method& method : methods) {
    const double methodBegan = torvadex::bench::WallSeconds();
    for (int i = 0; i < calls; ++i) run(method);
    std::printf("method_%ls_ms=%.3f\n", method.name, (torvadex::bench::WallSeconds() - methodBegan) * 1e3 / calls);
  }
  // A put and a get of a number and of a text in each turn: four accesses.
  for (int i = 0; i < accesses / 4; ++i) {
    const short value = static_cast<short>(i & 0x3FFF);
    control.Put(L"iPadTimes", value);
    control.PutText(L"cComData", L"1234567890123456=4912101");
    if (control.Get(L"iPadTimes") != value || control.GetText(L"cComData").size() != 24) {
      std::fprintf(stderr, "a property did not keep its value\n");
      return 1;
    }
  }
  const Sample end = TakeSample();
  std::printf("calls=%d\naccesses=%d\nseconds=%.1f\n", calls, accesses, torvadex::bench::WallSeconds() - began);
  std::printf("private_kb_start=%llu\nprivate_kb_end=%llu\n", start.privateBytes / 1024, end.privateBytes / 1024);
  std::printf("working_set_kb_start=%llu\nworking_set_kb_end=%llu\n", start.workingSet / 1024, end.workingSet / 1024);
  std::printf("handles_start=%lu\nhandles_end=%lu\n", start.handles, end.handles);
  masterKey.assign(masterKey.size(), L'0');
  return 0;
}
