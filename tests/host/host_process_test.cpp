#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "keys/build_key_store.h"
#include "serial/serial_device.h"
#include "sim/pty_pair.h"
#include "sim/scenario_parser.h"
#include "sim/scenario_runner.h"
#include "tests/host/root_policy_folder.h"
#include "tests/support/scoped_environment.h"

// The host program as the browser starts it, with a simulated line on a pseudo-terminal: a
// connection that closes while a method waits on the device ends the host and frees the port.
namespace {

using nlohmann::json;
using torvadex::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr int kComPort = 7;
constexpr auto kBound = std::chrono::seconds(10);  // far below the read's 30 one-second tries

extern "C" char** environ;

std::string Framed(const json& message) {
  const std::string body = message.dump();
  const auto length = static_cast<uint32_t>(body.size());
  std::string frame(sizeof(length), '\0');
  std::memcpy(frame.data(), &length, sizeof(length));
  return frame + body;
}

// True when someone holds the port's exclusive lock, as the serial driver takes it at open.
bool PortHeld(const std::string& path) {
  const UniqueFd port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!port) return false;
  if (::flock(port.get(), LOCK_EX | LOCK_NB) != 0) return true;
  ::flock(port.get(), LOCK_UN);
  return false;
}

// Reads from fd until at least `wanted` bytes came (at most count) or the bound passed.
std::string ReadUpTo(int fd, size_t count, size_t wanted) {
  std::string bytes;
  const auto end = Clock::now() + kBound;
  while (bytes.size() < wanted && Clock::now() < end) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, std::min(sizeof(chunk), count - bytes.size()));
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}
std::string ReadUpTo(int fd, size_t count) { return ReadUpTo(fd, count, count); }

class HostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the policy file must be root's";
    folder_.emplace(R"({"AllowedSites": ["http://127.0.0.1:8765"]})");
    policy_ = folder_->File();
  }
  void TearDown() override {
    if (toHost_ >= 0) ::close(toHost_);
    if (fromHost_ >= 0) ::close(fromHost_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void Start(const std::string& portPath) {
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back("TORVADEX_COM" + std::to_string(kComPort) + "=" + portPath);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = TORVADEX_HOST_PATH;
    std::string option = "--policy";
    std::string origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
    char* argv[] = {program.data(), option.data(), policy_.data(), origin.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toHost_ = in[1];
    fromHost_ = out[0];
  }
  void Send(const json& message) {
    const std::string frame = Framed(message);
    ASSERT_EQ(::write(toHost_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // The next answer; null when none came whole within the bound. Reads ahead in large pieces.
  json Receive() {
    if (!Have(sizeof(uint32_t))) return json();
    uint32_t length = 0;
    std::memcpy(&length, received_.data(), sizeof(length));
    if (!Have(sizeof(length) + length)) return json();
    json answer = json::parse(received_.substr(sizeof(length), length), nullptr, false);
    received_.erase(0, sizeof(length) + length);
    return answer;
  }
  bool Have(size_t count) {
    constexpr size_t kPiece = 64 * 1024;
    if (received_.size() < count) received_ += ReadUpTo(fromHost_, std::max(count - received_.size(), kPiece), count - received_.size());
    return received_.size() >= count;
  }
  // Closes the connection as the browser does, and waits for the host to end.
  void Stop() {
    ::close(toHost_);
    toHost_ = -1;
    EXPECT_EQ(WaitForExit(), 0);
    ::close(fromHost_);
    fromHost_ = -1;
    received_.clear();
  }
  // The exit status once the host has ended, or -1 when it did not end within the bound.
  int WaitForExit() {
    const auto end = Clock::now() + kBound;
    while (Clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  std::optional<torvadex::host::testing::RootPolicyFolder> folder_;
  std::string policy_;
  pid_t pid_ = -1;
  int toHost_ = -1;
  int fromHost_ = -1;
  std::string received_;  // read from the host, not yet taken as answers
};

TEST_F(HostProcess, ClosingTheConnectionInAMethodFreesThePort) {
  torvadex::sim::PtyPair line;
  Start(line.SlavePath());
  Send(json{{"origin", "http://127.0.0.1:8765"}});
  EXPECT_EQ(Receive()["opened"], true);
  Send(json{{"id", 1}, {"put", {{"iComPort", kComPort}, {"iTimeOut", 30}}}, {"call", "ReadWebMsr"}});
  // The read command on the line: the method now waits for a swipe, holding the port.
  EXPECT_EQ(ReadUpTo(line.MasterFd(), 5), "\x1bM\x1b" "B]");
  EXPECT_TRUE(PortHeld(line.SlavePath()));

  ::close(toHost_);
  toHost_ = -1;
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_FALSE(PortHeld(line.SlavePath()));
}

// Another program (another page's host) has the port open: the call says so.
TEST_F(HostProcess, APortHeldByAnotherProgramIsBusy) {
  torvadex::sim::PtyPair line;
  const torvadex::testing::ScopedEnvironment mapped("TORVADEX_COM" + std::to_string(kComPort), line.SlavePath());
  const auto holder = torvadex::MakeSystemSerialDevice();
  ASSERT_TRUE(holder->Open(("COM" + std::to_string(kComPort)).c_str(), 9600));
  Start(line.SlavePath());
  Send(json{{"origin", "http://127.0.0.1:8765"}});
  EXPECT_EQ(Receive()["opened"], true);
  Send(json{{"id", 1}, {"put", {{"iComPort", kComPort}}}, {"call", "ResetPinPad"}});
  const json answer = Receive();
  EXPECT_EQ(answer["error"], "port busy");
  EXPECT_EQ(answer["properties"]["iStatus"], 22);
  holder->Close();
}

// The host takes the pads' keys from the system's store (a build for tests names its file in
// TORVADEX_KEYS_FILE): a master key download names the installed key, which the pad checks. A
// file that others could have written counts for nothing, and then the pad refuses the public
// test key that stands in (a release would have no key at all).
TEST_F(HostProcess, MethodsUseTheInstalledKeys) {
  const std::string keys = (folder_->Folder() / "keys").string();
  const torvadex::testing::ScopedEnvironment store("TORVADEX_KEYS_FILE", keys);
  {
    std::ofstream file(keys);
    file << "DEFAULT_MASTER_KEY_HEX=2C7F1A93E54B08D6\n";
  }
  const auto download = [&] {
    torvadex::sim::PtyPair line;
    torvadex::sim::ScenarioRunner pad(line, torvadex::sim::ParseScenario("model pinpad key=1:2C7F1A93E54B08D6"),
                                      {.lingerMs = 300, .maxRunMs = 20'000});
    pad.Start();
    Start(line.SlavePath());
    Send(json{{"origin", "http://127.0.0.1:8765"}});
    EXPECT_EQ(Receive()["opened"], true);
    Send(json{{"id", 1},
              {"put", {{"iComPort", kComPort}, {"iDesType", 1}, {"iMkeyId", 1}, {"cMkey", "5E4D3C2B1A098F7E"}}},
              {"call", "DownMKey"}});
    const json answer = Receive()["properties"];
    Stop();
    return std::pair<int, int>(answer["iStatus"], answer["iReason"]);
  };
  ASSERT_EQ(::chmod(keys.c_str(), 0640), 0);
  EXPECT_EQ(download(), std::make_pair(0, 0));
  ASSERT_EQ(::chmod(keys.c_str(), 0646), 0);
  EXPECT_EQ(download(), std::make_pair(22, torvadex::kTestKeysBuild ? 4 : 11));
}

// The diagnostics page learns each key of the system's store by its check value alone: no form of
// a key's bytes is in the answer. A store that can't be trusted shows no key, and says why.
TEST_F(HostProcess, DiagnosticsShowTheInstalledKeysByTheirCheckValues) {
  const std::string keys = (folder_->Folder() / "keys").string();
  const torvadex::testing::ScopedEnvironment store("TORVADEX_KEYS_FILE", keys);
  const std::string doubleKey = "2C7F1A93E54B08D67A3B5C1D9E0F2468";
  const std::string tripleKey = "2C7F1A93E54B08D67A3B5C1D9E0F2468A1B2C3D4E5F60718";
  {
    std::ofstream file(keys);
    file << "DEFAULT_MASTER_KEY_DOUBLE_HEX=" << doubleKey << "\nSESSION_MASTER_KEY_TRIPLE_HEX=" << tripleKey << "\n";
  }
  const auto diagnostics = [&] {
    Start("/nonexistent");
    Send(json{{"diagnostics", true}});
    const json answer = Receive()["diagnostics"];
    Stop();
    return answer;
  };
  const json standIns = torvadex::kTestKeysBuild ? json{"DEFAULT_MASTER_KEY"} : json::array();

  ASSERT_EQ(::chmod(keys.c_str(), 0640), 0);
  json installed = diagnostics();
  EXPECT_EQ(installed["keys"], (json{{"DEFAULT_MASTER_KEY", {{"installed", false}}},
                                     {"DEFAULT_MASTER_KEY_DOUBLE", {{"installed", true}, {"checkValue", "379D33"}}},
                                     {"SESSION_MASTER_KEY_TRIPLE", {{"installed", true}, {"checkValue", "EEAC27"}}}}));
  EXPECT_TRUE(installed["keysProblem"].is_null());
  EXPECT_EQ(installed["testKeys"], torvadex::kTestKeysBuild);
  EXPECT_EQ(installed["publicTestKeys"], standIns);
  // No eight-byte part of the keys, in hexadecimal of either case.
  const std::string text = installed.dump();
  for (size_t at = 0; at < tripleKey.size(); at += 16) {
    std::string part = tripleKey.substr(at, 16);
    EXPECT_EQ(text.find(part), std::string::npos) << part;
    std::ranges::transform(part, part.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(text.find(part), std::string::npos) << part;
  }

  ASSERT_EQ(::chmod(keys.c_str(), 0646), 0);
  json untrusted = diagnostics();
  for (const auto& [name, key] : untrusted["keys"].items()) EXPECT_EQ(key, (json{{"installed", false}})) << name;
  EXPECT_TRUE(untrusted["keysProblem"].is_string());
  EXPECT_EQ(untrusted["publicTestKeys"].size(), torvadex::kTestKeysBuild ? 3u : 0u);
}

TEST_F(HostProcess, ARefusedPageSendsNothingToTheLineAndTheHostEndsAtOnce) {
  torvadex::sim::PtyPair line;
  Start(line.SlavePath());
  Send(json{{"origin", "http://127.0.0.1:9999"}});
  EXPECT_EQ(Receive()["error"], "origin not allowed");
  EXPECT_EQ(WaitForExit(), 0) << "the host waits on a refused page";
  EXPECT_EQ(line.UnreadByPort(), 0u);
  pollfd ready{line.MasterFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 0), 0) << "the device side received bytes";
}

// A COM number that the policy file maps to anything but a terminal is no port (iReason 2): the
// page's bytes reach nothing. A pseudo-terminal takes them.
TEST_F(HostProcess, AComNumberOpensOnlyATerminal) {
  const torvadex::host::testing::RootPolicyFolder targets("{}");
  const std::string file = (targets.Folder() / "file").string();
  const std::string fifo = (targets.Folder() / "fifo").string();
  const std::string folder = (targets.Folder() / "folder").string();
  const std::string fileText = "earlier contents";
  std::ofstream(file, std::ios::binary) << fileText;
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  torvadex::sim::PtyPair line;
  const struct {
    const char* what;
    std::string path;
    bool opens;
  } cases[] = {
      {"a regular file", file, false},
      {"a FIFO", fifo, false},
      {"a directory", folder, false},
      {"a pseudo-terminal", line.SlavePath(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string com = "COM" + std::to_string(kComPort);
    folder_.emplace(json{{"AllowedSites", {"http://127.0.0.1:8765"}}, {"ComPortDevices", {{com, c.path}}}}.dump());
    policy_ = folder_->File();
    Start((targets.Folder() / "not-this-one").string());  // the file's mapping wins
    Send(json{{"origin", "http://127.0.0.1:8765"}});
    ASSERT_EQ(Receive()["opened"], true);
    Send(json{{"id", 1}, {"put", {{"iComPort", kComPort}, {"cComData", "ABC"}}}, {"call", "SendComData"}});
    const json answer = Receive();
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer["properties"]["iStatus"], c.opens ? 0 : 22);
    EXPECT_EQ(answer["properties"]["iReason"], c.opens ? 0 : 2);
    if (c.opens) {
      EXPECT_EQ(ReadUpTo(line.MasterFd(), 3), "ABC");
    }
    Stop();
  }
  std::ifstream written(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), fileText);
}

// A page that pipelines requests, and one that calls again as soon as an answer arrives (what
// await then a call does): every answer a whole frame, one answer for each request with its id,
// and no "port busy" when no call runs. The calls fail fast on a port that is not there.
class HostUnderLoad : public HostProcess {
 protected:
  static constexpr int kRuns = 3;

  void StartOpened() {
    std::signal(SIGPIPE, SIG_IGN);  // the writer must see a host that ended, not die of it
    Start((folder_->Folder() / "no-such-port").string());
    Send(json{{"origin", "http://127.0.0.1:8765"}});
    ASSERT_EQ(Receive()["opened"], true);
    Send(json{{"id", 0}, {"put", {{"iComPort", kComPort}}}});
    ASSERT_EQ(Receive()["id"], 0);
  }
};

TEST_F(HostUnderLoad, PipelinedFramesAreEachAnsweredOnceAndWhole) {
  constexpr int kFrames = 40000;
  constexpr int kEveryCall = 8;  // the rest are gets
  std::string frames;
  for (int id = 1; id <= kFrames; ++id) {
    frames += id % kEveryCall == 0 ? Framed(json{{"id", id}, {"call", "ResetPinPad"}}) : Framed(json{{"id", id}});
  }
  for (int run = 0; run < kRuns; ++run) {
    StartOpened();
    std::thread writer([&] {
      for (size_t at = 0; at < frames.size();) {
        const ssize_t wrote = ::write(toHost_, frames.data() + at, frames.size() - at);
        if (wrote <= 0) return;
        at += static_cast<size_t>(wrote);
      }
    });
    std::vector<int> answered(kFrames + 1, 0);
    int malformed = 0;
    for (int i = 0; i < kFrames; ++i) {
      const json answer = Receive();
      if (!answer.is_object() || !answer["id"].is_number_integer() || answer["id"] < 1 || answer["id"] > kFrames) {
        ++malformed;
        break;
      }
      const int id = answer["id"];
      ++answered[static_cast<size_t>(id)];
      if (id % kEveryCall != 0) {
        EXPECT_FALSE(answer.contains("error")) << "get " << id << ": " << answer.dump();
      }
    }
    // A host whose answers went wrong may be blocked writing what nobody reads now, and the
    // writer with it: end the host first.
    if (malformed != 0) ::kill(pid_, SIGKILL);
    writer.join();
    EXPECT_EQ(malformed, 0) << "run " << run << ": an answer that is no frame of JSON";
    EXPECT_EQ(std::ranges::count(answered, 1), kFrames) << "run " << run << ": a request unanswered or answered twice";
    Stop();
  }
}

TEST_F(HostUnderLoad, ACallSentAsTheAnswerArrivesFindsThePortFree) {
  constexpr int kCalls = 200;
  for (int run = 0; run < kRuns; ++run) {
    StartOpened();
    for (int id = 1; id <= kCalls; ++id) {
      Send(json{{"id", id}, {"call", "ResetPinPad"}});
      const json answer = Receive();
      ASSERT_EQ(answer["id"], id) << "run " << run << ": " << answer.dump();
      ASSERT_FALSE(answer.contains("error")) << "run " << run << ", call " << id << ": " << answer.dump();
      ASSERT_EQ(answer["properties"]["iStatus"], 22);
    }
    Stop();
  }
}

}  // namespace
