// Benchmark of the serial link on a pseudo-terminal (native build):
//   1. the acknowledged round trip (4 bytes out, 1 byte back from a device that answers at once)
//      through SerialLink, against the same exchange made with bare write/poll/read on the same
//      port in the same run, as a ratio;
//   2. the CPU time the link spends in a 5-second read against a silent device.
// Rounds of the two round-trip variants alternate so that machine noise falls on both alike.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "bench/rounds.h"
#include "serial/serial_device.h"
#include "serial/serial_link.h"
#include "sim/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using torvadex::bench::Median;
using torvadex::bench::MicrosecondsPerCall;

constexpr char kPort[] = "COM9";
constexpr char kPortVariable[] = "TORVADEX_COM9";
constexpr int32_t kBaud = 9600;
constexpr char kCommand[] = "\x1b%AB";  // 4 bytes, as a short device command
constexpr size_t kCommandLength = sizeof(kCommand) - 1;
constexpr uint8_t kAck = 0xAA;
constexpr int kAckSeconds = 1;
constexpr int kRounds = 7;
constexpr int kExchangesPerRound = 5000;
constexpr int kSilentReadSeconds = 5;
constexpr int kDevicePollMs = 50;
constexpr double kRoundTripRatioTarget = 1.1;
constexpr double kSilentCpuPercentTarget = 1.0;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The device on the master side: every command of kCommandLength bytes is answered at once
// with one acknowledge byte, until told to stop. Silent when answering is switched off.
class AnsweringDevice {
 public:
  explicit AnsweringDevice(int masterFd) : master_(masterFd), thread_([this] { Run(); }) {}
  ~AnsweringDevice() {
    stop_ = true;
    thread_.join();
  }
  AnsweringDevice(const AnsweringDevice&) = delete;
  AnsweringDevice& operator=(const AnsweringDevice&) = delete;

 private:
  void Run() {
    std::array<uint8_t, 64> chunk{};
    size_t pending = 0;
    while (!stop_) {
      pollfd entry{master_, POLLIN, 0};
      if (::poll(&entry, 1, kDevicePollMs) <= 0) continue;
      const ssize_t n = ::read(master_, chunk.data(), chunk.size());
      if (n <= 0) return;
      for (pending += static_cast<size_t>(n); pending >= kCommandLength; pending -= kCommandLength) {
        if (::write(master_, &kAck, 1) != 1) return;
      }
    }
  }

  int master_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main() {
  torvadex::sim::PtyPair pty;
  setenv(kPortVariable, pty.SlavePath().c_str(), 1);
  // The same port for the bare exchange, opened before the link makes the terminal exclusive
  // (which only root could pass afterwards) and set raw by the link's open.
  const torvadex::UniqueFd bare(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  const std::unique_ptr<torvadex::SerialDevice> device = torvadex::MakeSystemSerialDevice();
  torvadex::SerialLink link(*device);
  link.Open(kPort, kBaud);
  if (!link.IsOpen() || !bare) {
    std::fprintf(stderr, "cannot open the pseudo-terminal %s\n", pty.SlavePath().c_str());
    return 1;
  }

  const auto linkExchange = [&] {
    uint8_t answer = 0;
    return link.Write(kCommand) == 0 && link.Read(&answer, 1, kAckSeconds) == 0 && answer == kAck;
  };
  const auto bareExchange = [&] {
    if (::write(bare.get(), kCommand, kCommandLength) != static_cast<ssize_t>(kCommandLength)) return false;
    pollfd entry{bare.get(), POLLIN, 0};
    if (::poll(&entry, 1, kAckSeconds * 1000) != 1) return false;
    uint8_t answer = 0;
    return ::read(bare.get(), &answer, 1) == 1 && answer == kAck;
  };

  std::vector<double> linkUs;
  std::vector<double> bareUs;
  {
    AnsweringDevice answering(pty.MasterFd());
    MicrosecondsPerCall(kExchangesPerRound, linkExchange);  // warm-up
    MicrosecondsPerCall(kExchangesPerRound, bareExchange);
    for (int round = 0; round < kRounds; ++round) {
      linkUs.push_back(MicrosecondsPerCall(kExchangesPerRound, linkExchange));
      bareUs.push_back(MicrosecondsPerCall(kExchangesPerRound, bareExchange));
    }
  }
  const double ratio = Median(linkUs) / Median(bareUs);

  // The device is silent now: nobody reads the master side or answers.
  uint8_t answer = 0;
  const Clock::time_point wallStart = Clock::now();
  const double cpuStart = ThreadCpuSeconds();
  const int silentResult = link.Read(&answer, 1, kSilentReadSeconds);
  const double cpuSeconds = ThreadCpuSeconds() - cpuStart;
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
  const double cpuPercent = 100.0 * cpuSeconds / wallSeconds;
  link.Close();

  std::printf("serial link benchmark on %s%s\n", pty.SlavePath().c_str(),
              kSanitized ? " (sanitizer build: the link's share is inflated; build optimised without sanitizers)" : "");
  std::printf("round trip, %d rounds of %d exchanges (4 bytes out, 1 byte back), median per exchange:\n", kRounds,
              kExchangesPerRound);
  std::printf("  SerialLink          %9.2f us\n", Median(linkUs));
  std::printf("  bare system calls   %9.2f us\n", Median(bareUs));
  std::printf("  ratio               %9.3f   target <= %.2f   %s\n", ratio, kRoundTripRatioTarget,
              Verdict(ratio <= kRoundTripRatioTarget));
  std::printf("read of 1 byte, %d s limit, silent device: result %d after %.3f s\n", kSilentReadSeconds,
              silentResult, wallSeconds);
  std::printf("  CPU time            %9.3f ms   %.4f %% of a core   target < %.1f %%   %s\n", cpuSeconds * 1000.0,
              cpuPercent, kSilentCpuPercentTarget, Verdict(cpuPercent < kSilentCpuPercentTarget));
  return 0;
}
