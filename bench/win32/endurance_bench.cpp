// Endurance: every method of the control many times against the simulated devices, and many
// property puts and gets, with the process's memory and handle count sampled before and after.
//   endurance_bench <card reader port> <PIN pad port> <calls per method> <property accesses>
// The card reader is "model cardreader swipe=0", the pad "model pinpad key=7:1F2E3D4C5B6A7988
// typing=0" (bench/run_bench.sh starts them). Prints key=value lines.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/win32/bench_clock.h"
#include "bench/win32/control_client.h"
#include "keys/public_test_keys.h"
#include "pinpad/nibble_codec.h"
#include "secret/secure_wipe.h"

namespace {

using torvadex::bench::ControlClient;

constexpr short kStatusOk = 0;

struct Sample {
  unsigned long long heapBusyBytes;  // every block in use in every heap of the process
  unsigned long long workingSet;
  unsigned long long unixRssKb;      // what Linux counts for the Wine process
  unsigned long handles;             // 0 where Wine does not count them
  unsigned long nextHandle;          // the value a new handle gets: it climbs while handles leak
};

unsigned long long BusyHeapBytes() {
  HANDLE heaps[256];
  const DWORD count = std::min<DWORD>(GetProcessHeaps(256, heaps), 256);
  unsigned long long busy = 0;
  for (DWORD h = 0; h < count; ++h) {
    HeapLock(heaps[h]);
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[h], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
    }
    HeapUnlock(heaps[h]);
  }
  return busy;
}

unsigned long long UnixRssKb() {
  std::FILE* status = std::fopen("Z:\\proc\\self\\status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof(line), status) != nullptr) {
    if (std::sscanf(line, "VmRSS: %llu kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

unsigned long NextHandleValue() {
  const HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const unsigned long value = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(probe));
  CloseHandle(probe);
  return value;
}

Sample TakeSample() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return {BusyHeapBytes(), memory.WorkingSetSize, UnixRssKb(), handles, NextHandleValue()};
}

struct Method {
  const wchar_t* name;
  short port;
  void (*prepare)(ControlClient&);
};

// A master key download that leaves the pad as delivered: slot 1 is given the key it holds, the
// public test key, which the control (a build for tests) names as the one there.
std::wstring DefaultMasterKeyHex() {
  const std::span<const uint8_t> key = torvadex::PublicTestKey(torvadex::PadKey::kDefaultMasterKey);
  char text[2 * torvadex::kLongestPadKey + 1] = {};
  torvadex::BytesToText(text, key.data(), static_cast<int>(key.size()), torvadex::kHexadecimalForm);
  std::wstring hex(text, text + 2 * key.size());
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
  // Nothing is printed until the last sample: the first printf allocates the output's buffer.
  double msPerCall[std::size(methods)] = {};
  for (size_t m = 0; m < std::size(methods); ++m) {
    const double methodBegan = torvadex::bench::WallSeconds();
    for (int i = 0; i < calls; ++i) run(methods[m]);
    msPerCall[m] = (torvadex::bench::WallSeconds() - methodBegan) * 1e3 / calls;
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
  const double seconds = torvadex::bench::WallSeconds() - began;
  for (size_t m = 0; m < std::size(methods); ++m) std::printf("method_%ls_ms=%.3f\n", methods[m].name, msPerCall[m]);
  std::printf("calls=%d\naccesses=%d\nseconds=%.1f\n", calls, accesses, seconds);
  const auto print = [](const char* name, unsigned long long atStart, unsigned long long atEnd) {
    std::printf("%s_start=%llu\n%s_end=%llu\n", name, atStart, name, atEnd);
  };
  print("heap_busy_bytes", start.heapBusyBytes, end.heapBusyBytes);
  print("working_set_kb", start.workingSet / 1024, end.workingSet / 1024);
  print("unix_rss_kb", start.unixRssKb, end.unixRssKb);
  print("handles", start.handles, end.handles);
  print("next_handle", start.nextHandle, end.nextHandle);
  masterKey.assign(masterKey.size(), L'0');
  return 0;
}
