#include "trace/trace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace torvadex {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Up to the limit the file grows; the text that would pass it moves the file to .old first,
// replacing the older one, so the two hold the latest calls.
TEST(TraceFileTest, GrowsToItsLimitThenMovesToOld) {
  const fs::path dir = fs::temp_directory_path() / ("torvadex-trace-file-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "trace.txt";
  fs::path old = file;
  old += ".old";
  AppendToTraceFile(file, "first\n", 12);
  AppendToTraceFile(file, "secnd\n", 12);
  EXPECT_EQ(Read(file), "first\nsecnd\n");
  EXPECT_FALSE(fs::exists(old));
  AppendToTraceFile(file, "third\n", 12);
  EXPECT_EQ(Read(file), "third\n");
  EXPECT_EQ(Read(old), "first\nsecnd\n");
  AppendToTraceFile(file, "forth\n", 12);
  AppendToTraceFile(file, "fifth\n", 12);
  EXPECT_EQ(Read(file), "fifth\n");
  EXPECT_EQ(Read(old), "third\nforth\n");
  fs::remove_all(dir);
}

// A folder that is missing is made; one that can't be made is said once, not at every call.
TEST(TraceFileTest, MakesItsFolderOrSaysOnceThatItCannot) {
  const fs::path dir = fs::temp_directory_path() / ("torvadex-trace-folder-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "not" / "there" / "trace.txt";
  AppendToTraceFile(file, "first\n");
  EXPECT_EQ(Read(file), "first\n");

  std::ofstream(dir / "a-file") << "x";
  const fs::path impossible = dir / "a-file" / "trace.txt";
  ::testing::internal::CaptureStderr();
  AppendToTraceFile(impossible, "lost\n");
  AppendToTraceFile(impossible, "lost\n");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(impossible.string()), std::string::npos) << said;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace torvadex
