#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvadex::testing {

// A simulated serial device on COM<n> of the test's Wine prefix, for Windows test programs.
// It starts torvadex-sim (a Linux program, given by its Unix path) on the link
// <win32 build>/ports/COM<n> and returns once the device is ready for the port to be opened.
// The scenario is written in the simulator's step language ("expect 1B 25 41; send AA",
// "model echo", ...; see torvadex-sim --help). Under Wine the simulator runs detached and its
// process can't be waited on, so the run is followed through its ready and transcript files in
// a temporary directory of its own under the build tree, removed on destruction. A device still
// running at destruction is told to end its run (its ready file is removed) and waited for.
//
// Throws std::runtime_error when the simulator can't be started, refuses the scenario, or is
// not ready or not finished within its bounds.
class SimulatedDevice {
 public:
  struct Options {
    int lingerMs = 500;   // quiet time on the line that ends a finished run
    int maxSeconds = 60;  // the whole run at most
  };

  SimulatedDevice(int comPort, const std::string& scenario);
  SimulatedDevice(int comPort, const std::string& scenario, Options options);
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // These wait (bounded by the run's limit) for the run to end.
  std::vector<uint8_t> Transcript();  // every byte the device received, in order
  std::vector<uint8_t> Sent();        // every byte the device sent, in order
  bool Succeeded();                   // every expectation of the scenario held
  std::string Reason();               // why not, in the simulator's words; empty on success

 private:
  struct Report {
    bool succeeded = false;
    std::string reason;
    std::vector<uint8_t> received;
    std::vector<uint8_t> sent;
  };

  // The run's own directory (Unix form) and the files the simulator writes there; all removed
  // on destruction, also when the constructor gives up.
  struct RunFiles {
    RunFiles();
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;
    std::string dir;
    std::string ready;
    std::string transcript;
  };

  const Report& Finished();

  Options options_;
  RunFiles files_;
  uint64_t startTick_ = 0;
  std::optional<Report> report_;
};

// One argument for a Windows command line, quoted so that the C runtime's rules (which Wine
// follows when it starts a Unix program) give it back unchanged.
std::string QuoteArgument(const std::string& argument);

// The path by which Windows code under Wine reaches a Unix path: Z: followed by the path with
// backslashes.
std::string WindowsPath(const std::string& unixPath);

}  // namespace torvadex::testing
