/*
 * Checks the listing of serial ports against a temporary directory of empty files and a made-up
 * environment, both passed in, so the machine's real ports play no part. The directory is made
 * before each test and removed after it. Entries are compared first as a list, then as the text
 * made from such a list.
 */
#include "probe/posix_port_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace torvadex::probe {
namespace {

namespace fs = std::filesystem;

class PosixPortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/torvadex-probe-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    for (const char* file : {"ttyS0", "ttyS1", "ttyS10", "ttyS07", "ttyUSB0", "ttyACM0", "null"}) {
      std::ofstream(dir_ / file) << "";
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(PosixPortListTest, MappedPortsFirstThenTheTerminalsByTheirComNames) {
  const std::string pty = (dir_ / "null").string();
  // Only COM2 and COM9 make entries: an empty value, the number 0, a leading zero, a letter or no
  // number at all is passed over.
  const std::vector<std::string> environment = {
      "HOME=/root",       "TORVADEX_COM2=" + pty, "TORVADEX_COM9=/nowhere/tty", "TORVADEX_COM3=",
      "TORVADEX_COM0=/x", "TORVADEX_COM01=/x",    "TORVADEX_COMX=/x",          "TORVADEX_COM=/x",
  };
  const std::string dev = dir_.string();
  // Order is by number, not by text, so COM11 follows COM9; it comes from ttyS10, as the terminals
  // count from 0. ttyS07 gets no entry.
  EXPECT_EQ(ListPosixPorts(environment, dir_),
            (std::vector<ListedPort>{
                {"COM1", dev + "/ttyS0"},
                {"COM2", pty + " (TORVADEX_COM2)"},  // ttyS1 is no longer COM2
                {"COM9", "/nowhere/tty (TORVADEX_COM9, which does not exist)"},
                {"COM11", dev + "/ttyS10"},
                {"", dev + "/ttyUSB0 (no COM name: set TORVADEX_COM<n> to it)"},
            }));
}

TEST_F(PosixPortListTest, FormatsOnePortALine) {
  EXPECT_EQ(FormatPortList({{"COM1", "/dev/ttyS0"}, {"COM12", "/dev/pts/3 (TORVADEX_COM12)"}, {"", "/dev/ttyUSB0"}}),
            "COM1   /dev/ttyS0\nCOM12  /dev/pts/3 (TORVADEX_COM12)\n-      /dev/ttyUSB0\n");
  EXPECT_EQ(FormatPortList({}), "no serial ports found\n");
  // A directory that is not there gives an empty list, not an exception.
  EXPECT_EQ(ListPosixPorts({}, dir_ / "absent"), std::vector<ListedPort>{});
}

}  // namespace
}  // namespace torvadex::probe
