/*
 * Checks how a COM name becomes a device path: COM<n> is /dev/ttyS<n-1> unless the variable
 * TORVADEX_COM<n> holds a path, and a name of another form gives nullopt. The tests set such
 * variables in the process's own environment through ScopedEnvironment. The rows that expect a
 * default path need the variable for their port to be unset or empty when the test starts.
 */
#include "serial/posix_port_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"

namespace {

using torvadex::PosixPortPath;
using torvadex::testing::ScopedEnvironment;

TEST(PosixPortPath, MapsComNumbersToTerminals) {
  struct Case {
    const char* name;
    const char* variable;  // set for this case only, with value
    const char* value;
    std::optional<std::string> expect;
  };
  // The COM13 row sets the variable of COM1, whose name is a prefix of its own: only a match of
  // the whole number may count.
  const std::vector<Case> cases = {
      {"COM1", nullptr, nullptr, "/dev/ttyS0"},
      {"COM2", nullptr, nullptr, "/dev/ttyS1"},
      {"COM12", nullptr, nullptr, "/dev/ttyS11"},
      {"COM256", nullptr, nullptr, "/dev/ttyS255"},
      {"COM3", "TORVADEX_COM3", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"COM3", "TORVADEX_COM3", "", "/dev/ttyS2"},              // empty names nothing: the default stands
      {"COM4", "TORVADEX_COM3", "/dev/ttyUSB0", "/dev/ttyS3"},  // another port's variable
      {"COM13", "TORVADEX_COM1", "/dev/ttyUSB0", "/dev/ttyS12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.variable ? c.variable : "") + "=" + (c.value ? c.value : ""));
    // Declared inside the loop so that it is destroyed before the next row; rows without a
    // variable leave it empty.
    std::optional<ScopedEnvironment> environment;
    if (c.variable) environment.emplace(c.variable, c.value);
    EXPECT_EQ(PosixPortPath(c.name), c.expect);
  }
}

TEST(PosixPortPath, NamesOutsideTheComFormNameNoDevice) {
  // A variable for COM1 must not make near-misses of its name valid.
  ScopedEnvironment environment("TORVADEX_COM1", "/dev/ttyUSB0");
  // COM99999999999 is too large for a 32-bit integer and has to be refused, not wrapped round to
  // some other port.
  for (const char* name : {"", "COM", "COM0", "COM-1", "COMx", "COM01", "COM+1", "com1", "Com1", " COM1", "COM1 ",
                           "COM1x", "COM1.5", "LPT1", "COM99999999999", "/dev/ttyS0", "TORVADEX_COM1"}) {
    EXPECT_EQ(PosixPortPath(name), std::nullopt) << '"' << name << '"';
  }
}

}  // namespace
