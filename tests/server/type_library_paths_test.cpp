/*
 * Checks how the type library's file name and the directory are derived from the module's file
 * name, purely as text. Each row runs through both functions.
 */
#include "server/type_library_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace torvadex {
namespace {

struct PathCase {
  const wchar_t* file;
  const wchar_t* typeLibrary;
  const wchar_t* directory;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << testing::PrintToString(std::wstring(c.file)); }

class TypeLibraryPaths : public testing::TestWithParam<PathCase> {};

TEST_P(TypeLibraryPaths, FollowTheModuleFile) {
  const PathCase& c = GetParam();
  // Only a dot in the last path component starts an extension: archive.v2.dll becomes
  // archive.v2.tlb, while C:\release.1\torvadex keeps its folder and gains .tlb. The directory
  // keeps its final separator, or the colon of C:torvadex.dll, and is empty for a bare name.
  EXPECT_EQ(TypeLibraryFileBeside(c.file), c.typeLibrary);
  EXPECT_EQ(DirectoryOf(c.file), c.directory);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TypeLibraryPaths,
    testing::Values(PathCase{L"C:\\Program Files\\Torvadex\\torvadex.dll", L"C:\\Program Files\\Torvadex\\torvadex.tlb",
                             L"C:\\Program Files\\Torvadex\\"},
                    PathCase{L"C:\\dir\\archive.v2.dll", L"C:\\dir\\archive.v2.tlb", L"C:\\dir\\"},
                    PathCase{L"C:\\release.1\\torvadex", L"C:\\release.1\\torvadex.tlb", L"C:\\release.1\\"},
                    PathCase{L"Z:/tmp/build.d/torvadex.dll", L"Z:/tmp/build.d/torvadex.tlb", L"Z:/tmp/build.d/"},
                    PathCase{L"C:torvadex.dll", L"C:torvadex.tlb", L"C:"},
                    PathCase{L"torvadex", L"torvadex.tlb", L""}));

}  // namespace
}  // namespace torvadex
