// torvadex-sim as its users start it: a separate process, files for the scenario, the ready
// signal and the transcript, and a link to the port side.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/pty_client.h"

// Each test spawns the simulator with a command line, plays the peer through the link where the
// scenario needs one, and judges the run by its exit status and the files it leaves. The process
// works on its own time, so the tests open the link only after the ready file has appeared and
// read the transcript only after Exit() has reaped the process. The tests share no state: a
// fixture gives each one a fresh temporary directory, and the process wrapper kills a child that
// is still running when it goes out of scope.
extern char** environ;

namespace torvadex::sim {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::PtyClient;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// posix_spawn does not search PATH, so the macro has to hold a path that resolves from the test's
// working directory.
constexpr const char* kSimulator = TORVADEX_SIM_EXECUTABLE;
// Bounds each single wait, not a whole test. It is longer than the 10 that Args() passes as
// --max-seconds.
constexpr auto kWaitLimit = 15s;
constexpr auto kPollStep = 10ms;
constexpr int kExitHeld = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A file that cannot be opened reads as an empty string, just as an empty file does.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Looks for the file before it looks at the clock, so a file that is already there returns at
// once. Only existence counts, not content.
bool AwaitFile(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// One simulator process with its output kept in files of the test's directory.
class SimProcess {
 public:
  // Starts the child at once. A failed spawn is reported with EXPECT_EQ because the ASSERT macros
  // return from the function, which a constructor does not allow.
  SimProcess(const fs::path& dir, const std::vector<std::string>& args) : out_(dir / "stdout"), err_(dir / "stderr") {
    std::vector<char*> argv;
    std::string program = kSimulator;
    argv.push_back(program.data());
    // argv wants writable char pointers, and these point into the copies. The vector must not grow
    // after this and has to live until posix_spawn has returned.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child, not in the test. O_TRUNC lets several processes run one
    // after another in the same directory without seeing the output of the one before.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid_, kSimulator, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SimProcess() {
    // Once status_ is set the child has been reaped and its pid may belong to another process, so
    // it must not be signalled. The pid_ check matters as well: kill with -1 would address every
    // process the user may signal.
    if (!status_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid_, nullptr, 0);
    }
  }
  // Each object owns its child; a copy would kill and wait for the same pid a second time.
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Good for signalling only until Exit() has returned a value, since the pid is free for reuse
  // from then on.
  pid_t Pid() const { return pid_; }

  // The exit status, waiting at most kWaitLimit; nothing when it is still running then.
  std::optional<int> Exit() {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!status_) {
      int status = 0;
      // With WNOHANG the call returns 0 while the child runs and its pid once it has ended.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A child ended by a signal gives -1, which equals none of the expected exit codes.
        // Storing the result lets a second call answer without another waitpid, which would find
        // no child.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        // status_ stays empty here, so the destructor still kills the process.
        return std::nullopt;
      } else {
        std::this_thread::sleep_for(kPollStep);
      }
    }
    return status_;
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  fs::path out_;
  fs::path err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class SimExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/torvadex-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  // Runs after the locals of the test body are gone, so a SimProcess has ended its child before
  // the directory is removed.
  void TearDown() override { fs::remove_all(dir_); }

  // The order of the first four entries matters: one test swaps the scenario option and its value
  // by index, at 2 and 3.
  std::vector<std::string> Args(const std::string& scenario) const {
    return {"--link", Link(), "--scenario", scenario, "--transcript", Transcript(), "--ready", Ready(),
            "--linger", "100", "--max-seconds", "10"};
  }
  std::string Link() const { return dir_ / "COM1"; }
  std::string Ready() const { return dir_ / "ready"; }
  std::string Transcript() const { return dir_ / "transcript"; }

  fs::path dir_;
};

TEST_F(SimExecutableTest, HelpGoesToStandardOutput) {
  SimProcess sim(dir_, {"--help"});
  EXPECT_EQ(sim.Exit(), kExitHeld);
  EXPECT_THAT(sim.Out(), StartsWith("Usage: torvadex-sim --link <path>"));
  EXPECT_EQ(sim.Err(), "");
}

struct BadUse {
  std::vector<std::string> args;
  std::string complaint;
};

TEST_F(SimExecutableTest, BadUseIsExplainedOnStandardErrorOnly) {
  const std::string missing = (dir_ / "absent.txt").string();
  const BadUse cases[] = {
      {{}, "--link is required"},
      {{"--link", Link(), "--scenario", "send 41", "--transcript", Transcript(), "--linger", "soon"},
       "--linger takes a number"},
      {{"--link", Link(), "--scenario-file", missing, "--transcript", Transcript()}, "cannot read the scenario file"},
      {{"--link", Link(), "--scenario", "send 41; bogus", "--transcript", Transcript()},
       "scenario line 1: unknown step 'bogus'"},
      {{"--link", (dir_ / "no-such-dir" / "COM1").string(), "--scenario", "send 41", "--transcript", Transcript()},
       "cannot create the link"},
  };
  for (const BadUse& c : cases) {
    // Every case reuses the same directory, and the process ends with the loop body, before the
    // next one starts.
    SimProcess sim(dir_, c.args);
    EXPECT_EQ(sim.Exit(), kExitUsage) << c.complaint;
    EXPECT_THAT(sim.Err(), StartsWith("torvadex-sim: "));
    EXPECT_THAT(sim.Err(), HasSubstr(c.complaint));
    EXPECT_THAT(sim.Err(), HasSubstr("Try 'torvadex-sim --help'."));
    EXPECT_EQ(sim.Out(), "");
    EXPECT_FALSE(fs::exists(Ready()));
    EXPECT_FALSE(fs::is_symlink(Link()));
    // Keeps a transcript from one case out of the next; removing a file that does not exist is no
    // error.
    fs::remove(Transcript());
  }
}

TEST_F(SimExecutableTest, RefusedScenarioStillLeavesATranscriptWithTheReason) {
  SimProcess sim(dir_, Args("expect 41\ndelay soon"));
  EXPECT_EQ(sim.Exit(), kExitUsage);
  // Compared as a whole: the first step is valid, yet nothing is played, so both byte lists are
  // empty and no timed lines follow.
  EXPECT_EQ(ReadFile(Transcript()),
            "result failed\nreason scenario line 2: delay takes one number of milliseconds, 0 to 600000\n"
            "received\nsent\n");
}

TEST_F(SimExecutableTest, PlaysTheScenarioOnTheLinkAndWritesTheTranscript) {
  fs::create_symlink("/nowhere", Link());  // an earlier run's link is replaced
  const fs::path scenario = dir_ / "scenario.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // simulator starts.
  std::ofstream(scenario) << "# a terminal asks, the device answers\nexpect 31 32\nsend 41\n";
  std::vector<std::string> args = Args("");
  args[2] = "--scenario-file";
  args[3] = scenario.string();
  SimProcess sim(dir_, args);
  ASSERT_TRUE(AwaitFile(Ready()));
  const std::string slave = ReadFile(Ready());
  EXPECT_THAT(slave, StartsWith("/dev/pts/"));
  // The ready file holds the terminal's path and a line break, while the link's target is the bare
  // path.
  EXPECT_EQ(fs::read_symlink(Link()).string() + "\n", slave);
  {
    PtyClient port(Link());
    ASSERT_TRUE(port.IsOpen());
    // The characters '1' and '2' are the bytes 31 and 32 the scenario expects, and its 41 comes
    // back as 'A'.
    port.Write({'1', '2'});
    EXPECT_EQ(port.Read(1, 2s), Bytes{'A'});
  }
  EXPECT_EQ(sim.Exit(), kExitHeld);
  const std::string transcript = ReadFile(Transcript());
  // The times vary from run to run, so the text is checked in two pieces around them. The second
  // piece also needs both received bytes on one rx line.
  EXPECT_THAT(transcript, StartsWith("result ok\nreceived 31 32\nsent 41\nrx "));
  EXPECT_THAT(transcript, HasSubstr(" 31 32\ntx "));
  EXPECT_EQ(sim.Out(), "");
  EXPECT_EQ(sim.Err(), "");
  EXPECT_FALSE(fs::is_symlink(Link()));  // the device is gone with the simulator
  // A full listing shows that the link is gone and that no other file was left behind.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename());
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("scenario.txt", "ready", "transcript", "stdout", "stderr"));
}

TEST_F(SimExecutableTest, DecodedTranscriptNamesTheModelsExchange) {
  const fs::path decoded = dir_ / "decoded";
  std::vector<std::string> args = Args("model pinpad");
  args.insert(args.end(), {"--decoded-transcript", decoded.string()});
  SimProcess sim(dir_, args);
  ASSERT_TRUE(AwaitFile(Ready()));
  {
    PtyClient port(Link());
    // This one command appears decoded as a control reset, and the AA that answers it as a device
    // acknowledge. The $ in the pattern below allows no line after those two.
    port.Write({0x1B, 'R', 0x0D, 0x0A});
    EXPECT_EQ(port.Read(1, 2s), Bytes{0xAA});
  }
  EXPECT_EQ(sim.Exit(), kExitHeld);
  const std::string text = ReadFile(decoded);
  EXPECT_THAT(text, StartsWith("result ok\n"));
  EXPECT_THAT(text, ::testing::ContainsRegex("\n[0-9]+ control reset\n[0-9]+ device acknowledge\n$"));
}

TEST_F(SimExecutableTest, FailedExpectationExitsWithOneAndSaysWhy) {
  SimProcess sim(dir_, Args("expect 41"));
  ASSERT_TRUE(AwaitFile(Ready()));
  {
    PtyClient port(Link());
    // 'B' is 42 in hexadecimal, so the first byte already breaks the expectation of 41.
    port.Write({'B'});
  }
  EXPECT_EQ(sim.Exit(), kExitFailed);
  EXPECT_THAT(ReadFile(Transcript()),
              StartsWith("result failed\nreason step 1 (expect, line 1): byte 1 of 1 was 42, expected 41\n"
                         "received 42\nsent\n"));
  // An expectation that fails during the run is told by the exit code and the transcript, unlike
  // bad use, which is explained on standard error.
  EXPECT_EQ(sim.Err(), "");
}

// As a person ends a simulator started by hand: a run whose steps are done is good, one that
// still waits for its bytes is not.
TEST_F(SimExecutableTest, RemovedReadyFileOrTerminationEndsTheRunWithATranscript) {
  for (const bool bySignal : {false, true}) {
    for (const bool stepsDone : {false, true}) {
      // Spelled out instead of taken from Args(), so that neither --linger nor --max-seconds is
      // given and the stop has to come from the test.
      std::vector<std::string> args = {"--link", Link(), "--scenario", stepsDone ? "model pinpad" : "expect 41",
                                       "--transcript", Transcript(), "--ready", Ready()};
      SimProcess sim(dir_, args);
      ASSERT_TRUE(AwaitFile(Ready()));
      std::this_thread::sleep_for(std::chrono::milliseconds(700));  // no quiet time ends it
      // The file must still be there, because removing it is one of the two ways to stop the run
      // tested below.
      ASSERT_TRUE(fs::exists(Ready()));
      if (bySignal) {
        kill(sim.Pid(), SIGTERM);
      } else {
        fs::remove(Ready());
      }
      EXPECT_EQ(sim.Exit(), stepsDone ? kExitHeld : kExitFailed) << "by signal: " << bySignal;
      EXPECT_THAT(ReadFile(Transcript()), StartsWith(stepsDone ? "result ok\n"
                                                               : "result failed\nreason step 1 (expect, line 1): "
                                                                 "the run was stopped\n"));
      EXPECT_FALSE(fs::is_symlink(Link()));
      // A ready file left from this round would satisfy the next AwaitFile before the new
      // simulator is ready.
      fs::remove(Ready());
      fs::remove(Transcript());
    }
  }
}

}  // namespace
}  // namespace torvadex::sim
