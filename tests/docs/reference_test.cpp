// docs/reference.md against the type library: every member of Ivadex has its section, and the
// reference has no section for a member that doesn't exist.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "torvadex_h.h"
#include "win/com_ptr.h"
#include "win/unique_bstr.h"

namespace torvadex::testing {
namespace {

using Names = std::set<std::string>;

// A member's section begins with a line "### `name`".
Names DocumentedMembers(const std::string& reference) {
  Names names;
  std::istringstream lines(reference);
  const std::string open = "### `";
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(open, 0) != 0 || line.size() <= open.size() + 1 || line.back() != '`') continue;
    names.insert(line.substr(open.size(), line.size() - open.size() - 1));
  }
  return names;
}

std::string ReadReference() {
  std::ifstream in(TORVADEX_REFERENCE_FILE, std::ios::binary);
  EXPECT_TRUE(in) << TORVADEX_REFERENCE_FILE;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Narrow(const wchar_t* text, UINT length) {
  std::string narrow;
  for (UINT i = 0; i < length; ++i) narrow.push_back(static_cast<char>(text[i]));
  return narrow;
}

// The names of Ivadex's functions, a property's get and put counted once.
Names LibraryMembers(ITypeLib* library) {
  Names names;
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(library->GetTypeInfoOfGuid(IID_Ivadex, info.put()), S_OK);
  if (!info) return names;
  TYPEATTR* attributes = nullptr;
  EXPECT_EQ(info->GetTypeAttr(&attributes), S_OK);
  if (attributes == nullptr) return names;
  const WORD functions = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  for (UINT index = 0; index < functions; ++index) {
    FUNCDESC* description = nullptr;
    EXPECT_EQ(info->GetFuncDesc(index, &description), S_OK);
    if (description == nullptr) continue;
    const MEMBERID member = description->memid;
    info->ReleaseFuncDesc(description);
    UniqueBstr name;
    EXPECT_EQ(info->GetDocumentation(member, name.put(), nullptr, nullptr, nullptr), S_OK);
    // IDispatch's own functions appear on the dispatch side of a dual interface too.
    if (member < 0x60000000 && name) names.insert(Narrow(name.get(), name.length()));
  }
  return names;
}

struct Drift {
  Names undocumented;  // in the library, not in the reference
  Names unknown;       // in the reference, not in the library
};

Drift Compare(const Names& library, const Names& reference) {
  Drift drift;
  for (const std::string& name : library) {
    if (reference.count(name) == 0) drift.undocumented.insert(name);
  }
  for (const std::string& name : reference) {
    if (library.count(name) == 0) drift.unknown.insert(name);
  }
  return drift;
}

TEST(Reference, DocumentsExactlyTheMembersOfTheRegisteredLibrary) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadRegTypeLib(LIBID_TORVADEXLib, 1, 0, LOCALE_NEUTRAL, library.put()), S_OK);
  const Names members = LibraryMembers(library.get());
  EXPECT_EQ(members.size(), 35u);  // 26 properties, 8 methods and iReason
  const Drift drift = Compare(members, DocumentedMembers(ReadReference()));
  EXPECT_EQ(drift.undocumented, Names{}) << "members of the type library that docs/reference.md lacks";
  EXPECT_EQ(drift.unknown, Names{}) << "sections of docs/reference.md that name no member";
}

TEST(Reference, CatchesAMemberAddedWithoutDocumentation) {
  ComPtr<ITypeLib> doctored;
  ASSERT_EQ(LoadTypeLibEx(TORVADEX_DOCTORED_TYPE_LIBRARY, REGKIND_NONE, doctored.put()), S_OK);
  const Drift drift = Compare(LibraryMembers(doctored.get()), DocumentedMembers(ReadReference()));
  EXPECT_EQ(drift.undocumented, Names{"Undocumented"});
  EXPECT_EQ(drift.unknown, Names{});
}

TEST(Reference, CatchesASectionForAMemberThatDoesNotExist) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadRegTypeLib(LIBID_TORVADEXLib, 1, 0, LOCALE_NEUTRAL, library.put()), S_OK);
  const std::string stale = ReadReference() + "\n### `iRetired`\n\nGone.\n### `iBaudRate` \n";
  const Drift drift = Compare(LibraryMembers(library.get()), DocumentedMembers(stale));
  EXPECT_EQ(drift.unknown, Names{"iRetired"});
  EXPECT_EQ(drift.undocumented, Names{});
}

}  // namespace
}  // namespace torvadex::testing
