/*
 * Runs the external simulator for one test and turns the files it leaves behind into a report. The
 * constructor makes a directory for the run, builds a quoted command line, starts the process and
 * polls until either the ready file or the transcript appears. The four result calls all go
 * through Finished(), which waits for the transcript, parses it once and keeps the report. Paths
 * are held in Unix form, as the simulator gets them, and pass through WindowsPath() just before
 * each Windows file call.
 */
#include "tests/support/simulated_device.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/hex_bytes.h"
#include "win/unique_handles.h"

namespace torvadex::testing {

namespace {

// Where the build put things, as Unix paths (compile definitions from tests/support).
constexpr const char* kSimulator = TORVADEX_SIM_PATH;
constexpr const char* kPortsDir = TORVADEX_PORTS_DIR;
constexpr const char* kRunsDir = TORVADEX_SIM_RUNS_DIR;

// The deadlines below are compared with GetTickCount64() between sleeps of this length, so a wait
// can overrun its bound by about one poll.
constexpr DWORD kPollMs = 10;
constexpr uint64_t kReadyWithinMs = 20'000;
constexpr uint64_t kFinishMarginMs = 10'000;  // beyond the run's own limit
constexpr uint64_t kStopWithinMs = 5'000;
constexpr uint64_t kMsPerSecond = 1000;

constexpr std::string_view kReadyFile = "/ready";
constexpr std::string_view kTranscriptFile = "/transcript";

bool Exists(const std::string& unixPath) {
  return GetFileAttributesA(WindowsPath(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits until the file exists or the tick count reaches the deadline; true when it exists.
bool AwaitFile(const std::string& unixPath, uint64_t deadlineTick) {
  // The file is looked for before the clock, so one that is already there counts even when the
  // deadline has passed.
  while (!Exists(unixPath)) {
    if (GetTickCount64() >= deadlineTick) return false;
    Sleep(kPollMs);
  }
  return true;
}

std::string ReadText(const std::string& unixPath) {
  std::ifstream file(WindowsPath(unixPath), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

SimulatedDevice::RunFiles::RunFiles() {
  // Process id, counter and tick count together name the directory: the counter parts devices
  // within one process, the id parts processes running at once, and the tick count parts a reused
  // id from leftovers of an earlier run.
  static std::atomic<unsigned> runs{0};
  // The result is ignored because the directory usually exists already. If it really can't be
  // made, creating the run's directory inside it fails below and throws.
  CreateDirectoryA(WindowsPath(kRunsDir).c_str(), nullptr);
  dir = std::string(kRunsDir) + "/" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(runs++) + "-" +
        std::to_string(GetTickCount64());
  if (!CreateDirectoryA(WindowsPath(dir).c_str(), nullptr)) {
    throw std::runtime_error("cannot create the simulator's directory " + dir);
  }
  ready = dir + std::string(kReadyFile);
  transcript = dir + std::string(kTranscriptFile);
}

SimulatedDevice::RunFiles::~RunFiles() {
  // RemoveDirectoryA removes only an empty directory, so the files go first. Deleting a file that
  // was never written just fails, which is harmless here.
  DeleteFileA(WindowsPath(ready).c_str());
  DeleteFileA(WindowsPath(transcript).c_str());
  RemoveDirectoryA(WindowsPath(dir).c_str());
}

// Plain arguments pass unquoted; an empty one must become "" or it would vanish from the command
// line. Backslashes are held back until the next character shows whether they need doubling: a\"b
// has one before a quote, so 1 * 2 + 1 = 3 backslashes are written and then the quote, while the
// one in C:\my dir stays single.
std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each is doubled.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Backslashes at the end of the argument would otherwise escape the closing quote: "my dir\" has
  // one, so two are written.
  quoted.append(backslashes * 2, '\\');  // before the closing quote
  return quoted + "\"";
}

// Expects an absolute path: /tmp/a becomes Z:\tmp\a. Without the leading slash the result would be
// relative to the current directory of drive Z:.
std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:";
  path += unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

SimulatedDevice::SimulatedDevice(int comPort, const std::string& scenario)
    : SimulatedDevice(comPort, scenario, Options{}) {}

SimulatedDevice::SimulatedDevice(int comPort, const std::string& scenario, Options options)
    : options_(options) {
  CreateDirectoryA(WindowsPath(kPortsDir).c_str(), nullptr);
  const std::string arguments[] = {kSimulator,
                                   "--link",
                                   std::string(kPortsDir) + "/COM" + std::to_string(comPort),
                                   "--scenario",
                                   scenario,
                                   "--transcript",
                                   files_.transcript,
                                   "--ready",
                                   files_.ready,
                                   "--linger",
                                   std::to_string(options_.lingerMs),
                                   "--max-seconds",
                                   std::to_string(options_.maxSeconds)};
  // The simulator's path is also the first argument, since the new process takes its argument
  // list, program name included, from this line.
  std::string commandLine;
  for (const std::string& argument : arguments) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += QuoteArgument(argument);
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // Taken before the process starts: both the readiness bound and the limit in Finished() count
  // from here.
  startTick_ = GetTickCount64();
  if (!CreateProcessA(kSimulator, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    throw std::runtime_error("cannot start the simulator " + std::string(kSimulator));
  }
  // The handles are only closed, at the end of the constructor. Closing them does not end the
  // process.
  const UniqueKernelHandle processHandle(process.hProcess);
  const UniqueKernelHandle threadHandle(process.hThread);

  // A refused scenario or a failed set-up leaves a transcript with its reason and no ready file.
  while (!Exists(files_.ready)) {
    // Finished() returns at once here because the transcript exists. A throw from this loop skips
    // the destructor of SimulatedDevice, but files_ is already built and still removes its
    // directory.
    if (Exists(files_.transcript)) throw std::runtime_error("the simulator did not start: " + Finished().reason);
    if (GetTickCount64() >= startTick_ + kReadyWithinMs) throw std::runtime_error("the simulator is not ready");
    Sleep(kPollMs);
  }
}

SimulatedDevice::~SimulatedDevice() {
  // A stored report means that the transcript was read, so there is nothing left to stop. The
  // files themselves go afterwards, when files_ is destroyed.
  if (report_) return;
  DeleteFileA(WindowsPath(files_.ready).c_str());  // asks a run still going to end now
  AwaitFile(files_.transcript, GetTickCount64() + kStopWithinMs);
}

const SimulatedDevice::Report& SimulatedDevice::Finished() {
  if (report_) return *report_;
  // The limit counts from the start of the run, not from this call: with the default of 60 seconds
  // it is 60 * 1000 + 10000 = 70000 ms after startTick_.
  const uint64_t limit = static_cast<uint64_t>(options_.maxSeconds) * kMsPerSecond + kFinishMarginMs;
  if (!AwaitFile(files_.transcript, startTick_ + limit)) throw std::runtime_error("the simulator did not finish its run");
  Report report;
  std::istringstream lines(ReadText(files_.transcript));
  std::string line;
  bool wellFormed = true;
  while (std::getline(lines, line)) {
    // Each line is a keyword, a blank and the rest: "sent AA BB" gives "sent" and "AA BB". Unknown
    // keywords are skipped, and without a "result ok" line the run counts as not succeeded.
    const size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "result") report.succeeded = rest == "ok";
    if (word == "reason") report.reason = rest;
    if (word == "received") wellFormed = wellFormed && sim::AppendHexBytes(rest, report.received);
    if (word == "sent") wellFormed = wellFormed && sim::AppendHexBytes(rest, report.sent);
  }
  if (!wellFormed) throw std::runtime_error("the simulator's transcript can't be read");
  // Stored only after the whole transcript was read without error. It is never replaced, so the
  // returned reference holds as long as the device object.
  report_ = std::move(report);
  return *report_;
}

std::vector<uint8_t> SimulatedDevice::Transcript() { return Finished().received; }
std::vector<uint8_t> SimulatedDevice::Sent() { return Finished().sent; }
bool SimulatedDevice::Succeeded() { return Finished().succeeded; }
std::string SimulatedDevice::Reason() { return Finished().reason; }

}  // namespace torvadex::testing
