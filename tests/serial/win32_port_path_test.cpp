#include "serial/win32_port_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using torvadex::Win32PortPath;

// Every COM number goes through the device namespace: COM10 and above, as plain names, would be
// files in the current folder.
TEST(Win32PortPath, ComNumbersBecomeDevicePaths) {
  EXPECT_EQ(Win32PortPath("COM1"), "\\\\.\\COM1");
  EXPECT_EQ(Win32PortPath("COM9"), "\\\\.\\COM9");
  EXPECT_EQ(Win32PortPath("COM10"), "\\\\.\\COM10");
  EXPECT_EQ(Win32PortPath("COM12"), "\\\\.\\COM12");
  EXPECT_EQ(Win32PortPath("COM32767"), "\\\\.\\COM32767");
}

TEST(Win32PortPath, NamesOutsideTheComFormNameNoDevice) {
  for (const char* name : {"", "COM", "COM0", "COM-1", "COM-32768", "COMx", "COM01", "COM+1", "com1", " COM1",
                           "COM1 ", "COM1:", "COM1.txt", "\\\\.\\COM1", "LPT1", "NUL", "COM99999999999"}) {
    EXPECT_EQ(Win32PortPath(name), std::nullopt) << '"' << name << '"';
  }
}

}  // namespace
