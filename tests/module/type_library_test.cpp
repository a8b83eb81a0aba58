// The type library that torvadex.dll carries, read back through the automation interfaces that
// script engines and the dispatch service use.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/resource_ids.h"
#include "tests/module/module_under_test.h"
#include "torvadex_h.h"
#include "win/com_ptr.h"
#include "win/unique_bstr.h"

namespace torvadex::testing {
namespace {

// OLE Automation's standard library, which the library imports IDispatch from.
constexpr GUID kStdoleLibid = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Compared with the locale of the names in the file header; the library's own locale is expected
// to be 0 instead.
constexpr LCID kUsEnglish = 0x0409;

// Texts are copied into wide strings, so tests can compare them after the BSTRs are freed. Of the
// help file just its presence is kept.
struct Documentation {
  std::wstring name;
  std::wstring help;
  DWORD helpContext = 0;
  bool hasHelpFile = false;
};

// A template because ITypeLib and ITypeInfo both have a GetDocumentation with these parameters but
// share no base interface that declares it. MEMBERID_NIL asks about the library or type itself, a
// member id about that member.
template <typename Source>
Documentation Document(Source* source, MEMBERID member) {
  UniqueBstr name;
  UniqueBstr help;
  UniqueBstr helpFile;
  Documentation documentation;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, so it cannot be used in a
  // function that returns one. After a failed call the test goes on with whatever texts arrived.
  EXPECT_EQ(source->GetDocumentation(member, name.put(), help.put(), &documentation.helpContext, helpFile.put()), S_OK);
  // Copied by length and not up to a terminator, so text behind an embedded null would still show
  // up in a comparison.
  documentation.name.assign(name.get(), name.length());
  documentation.help.assign(help.get(), help.length());
  documentation.hasHelpFile = static_cast<bool>(helpFile);
  return documentation;
}

// Attributes copied out of what the source lends, so that no release is left to the test.
template <typename Attributes, typename Source>
Attributes CopyOf(Source* source, HRESULT (STDMETHODCALLTYPE Source::*get)(Attributes**),
                  void (STDMETHODCALLTYPE Source::*release)(Attributes*)) {
  // Stays null if the call fails without lending anything. The caller then gets zeroed attributes,
  // and its comparisons fail instead of reading through a null pointer.
  Attributes* lent = nullptr;
  EXPECT_EQ((source->*get)(&lent), S_OK);
  if (lent == nullptr) return {};
  // The copy is shallow. Pointers inside the structure, such as the schema string of a TYPEATTR,
  // must not be followed after the release below; callers read plain values such as GUIDs, flags,
  // kinds and counts.
  const Attributes copy = *lent;
  (source->*release)(lent);
  return copy;
}

TYPEATTR Attributes(ITypeInfo* info) { return CopyOf(info, &ITypeInfo::GetTypeAttr, &ITypeInfo::ReleaseTypeAttr); }

TLIBATTR LibraryAttributes(ITypeLib* library) {
  return CopyOf(library, &ITypeLib::GetLibAttr, &ITypeLib::ReleaseTLibAttr);
}

// Loads the library afresh for each test, so no test depends on what another did with it.
class TypeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // REGKIND_NONE reads the library without registering it, which keeps a test run from changing
    // the machine's registry. A failure here is fatal, so the test body does not run with an empty
    // library_.
    ASSERT_EQ(LoadTypeLibEx(ModuleUnderTest::File().c_str(), REGKIND_NONE, library_.put()), S_OK);
  }

  // For a dual interface the lookup by GUID yields the dispatch side; InterfaceSide goes on from
  // there. A failed lookup is recorded here and returns an empty pointer, which callers have to
  // check before use.
  ComPtr<ITypeInfo> InfoOf(REFGUID guid) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(library_->GetTypeInfoOfGuid(guid, info.put()), S_OK);
    return info;
  }

  // The vtable side of the dual interface.
  ComPtr<ITypeInfo> InterfaceSide() {
    ComPtr<ITypeInfo> dispatch = InfoOf(IID_Ivadex);
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> side;
    // InfoOf has already recorded the failure. The empty result lets the caller's ASSERT_TRUE end
    // the test.
    if (!dispatch) return side;
    // Index -1 is not a position in the list of implemented types: on the dispatch side of a dual
    // interface it asks for the matching vtable interface.
    EXPECT_EQ(dispatch->GetRefTypeOfImplType(-1, &reference), S_OK);
    // A reference handle has meaning just for the type info that issued it, so it is resolved
    // through the same dispatch pointer.
    EXPECT_EQ(dispatch->GetRefTypeInfo(reference, side.put()), S_OK);
    return side;
  }

  ComPtr<ITypeLib> library_;
};

TEST_F(TypeLibrary, LibraryAttributes) {
  const TLIBATTR attributes = LibraryAttributes(library_.get());
  EXPECT_TRUE(IsEqualGUID(attributes.guid, LIBID_TORVADEXLib));
  EXPECT_EQ(attributes.wMajorVerNum, 1);
  EXPECT_EQ(attributes.wMinorVerNum, 0);
  EXPECT_EQ(attributes.lcid, 0u);
  // Marks the library as one for 32-bit Windows; a library built for 64-bit Windows would carry
  // SYS_WIN64.
  EXPECT_EQ(attributes.syskind, SYS_WIN32);
  // Set by the loader for every library read from a file; no flag is declared.
  EXPECT_EQ(attributes.wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
  // The coclass and the interface. The dual interface counts once although it can be viewed from a
  // dispatch side and a vtable side.
  EXPECT_EQ(library_->GetTypeInfoCount(), 2u);

  const Documentation documentation = Document(library_.get(), MEMBERID_NIL);
  EXPECT_EQ(documentation.name, L"TORVADEXLib");
  EXPECT_EQ(documentation.help, L"torvadex 1.0 Type Library");
  EXPECT_FALSE(documentation.hasHelpFile);
}

// The file's header records, apart from the library's own locale, the locale its names were
// hashed for, and the flags the library declares.
TEST_F(TypeLibrary, FileHeaderHasUsEnglishNamesAndNoFlags) {
  // The automation interfaces do not expose the header, so the raw resource is read from the
  // loaded module. The module object must outlive the reads, since the bytes lie inside its mapped
  // image.
  ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  // The resource type is the string TYPELIB, while the resource itself is found by its integer id.
  HRSRC found = FindResourceW(module.Handle(), MAKEINTRESOURCEW(TORVADEX_TYPELIB_RESOURCE), L"TYPELIB");
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module.Handle(), found)));
  ASSERT_NE(bytes, nullptr);
  // Eight fields of four bytes each, 32 bytes without padding, laid over the start of the
  // resource. Inserting or reordering a field would shift the later ones onto the wrong bytes.
  struct Header {
    char magic[4];
    INT32 version;
    INT32 libraryGuid;
    INT32 namesLocale;
    INT32 libraryLocale;
    INT32 variantFlags;
    INT32 libraryVersion;
    INT32 libraryFlags;
  } header;
  // Must come before the copy: a shorter resource would make memcpy read beyond its end.
  ASSERT_GE(SizeofResource(module.Handle(), found), sizeof(header));
  std::memcpy(&header, bytes, sizeof(header));
  // The four characters have no terminator, hence the explicit length.
  EXPECT_EQ(std::string(header.magic, 4), "MSFT");
  EXPECT_EQ(header.namesLocale, static_cast<INT32>(kUsEnglish));
  EXPECT_EQ(header.libraryLocale, 0);
  // The major version sits in the low word and the minor in the high word: 1.0 is 0x00000001, and
  // 1.2 would be 0x00020001.
  EXPECT_EQ(header.libraryVersion, MAKELONG(1, 0));
  EXPECT_EQ(header.libraryFlags, 0);
}

TEST_F(TypeLibrary, CoclassIsCreatableWithIvadexAsDefault) {
  ComPtr<ITypeInfo> coclass = InfoOf(CLSID_vadex);
  ASSERT_TRUE(coclass);
  const TYPEATTR attributes = Attributes(coclass.get());
  EXPECT_EQ(attributes.typekind, TKIND_COCLASS);
  // An exact comparison, so an additional flag such as hidden or licensed fails the test as surely
  // as a missing one.
  EXPECT_EQ(attributes.wTypeFlags, TYPEFLAG_FCANCREATE);
  // Fatal because the code below asks for implemented type 0.
  ASSERT_EQ(attributes.cImplTypes, 1);
  const Documentation documentation = Document(coclass.get(), MEMBERID_NIL);
  EXPECT_EQ(documentation.name, L"vadex");
  EXPECT_EQ(documentation.help, L"vadex Class");

  INT flags = 0;
  EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
  // Exactly the default flag: the interface is one the class implements, not an event source,
  // which would add IMPLTYPEFLAG_FSOURCE.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE reference = 0;
  ComPtr<ITypeInfo> implemented;
  ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &reference), S_OK);
  ASSERT_EQ(coclass->GetRefTypeInfo(reference, implemented.put()), S_OK);
  EXPECT_TRUE(IsEqualGUID(Attributes(implemented.get()).guid, IID_Ivadex));
}

TEST_F(TypeLibrary, IvadexIsADualAutomationInterfaceOnStdoleDispatch) {
  ComPtr<ITypeInfo> dispatch = InfoOf(IID_Ivadex);
  ASSERT_TRUE(dispatch);
  // What the vtable side is expected to carry. The dispatch side is compared with its own, shorter
  // set.
  const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
  // The dispatch side is automation-compatible by nature and carries no flag for it.
  EXPECT_EQ(Attributes(dispatch.get()).typekind, TKIND_DISPATCH);
  EXPECT_EQ(Attributes(dispatch.get()).wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE);
  const Documentation documentation = Document(dispatch.get(), MEMBERID_NIL);
  EXPECT_EQ(documentation.name, L"Ivadex");
  EXPECT_EQ(documentation.help, L"Ivadex Interface");

  ComPtr<ITypeInfo> side = InterfaceSide();
  ASSERT_TRUE(side);
  const TYPEATTR attributes = Attributes(side.get());
  EXPECT_EQ(attributes.typekind, TKIND_INTERFACE);
  EXPECT_EQ(attributes.wTypeFlags, dual);
  // A single parent, found at index 0 below. Its seven functions are the ones that come before the
  // first member of Ivadex in the function table.
  ASSERT_EQ(attributes.cImplTypes, 1);

  HREFTYPE reference = 0;
  ComPtr<ITypeInfo> base;
  ASSERT_EQ(side->GetRefTypeOfImplType(0, &reference), S_OK);
  ASSERT_EQ(side->GetRefTypeInfo(reference, base.put()), S_OK);
  EXPECT_TRUE(IsEqualGUID(Attributes(base.get()).guid, IID_IDispatch));
  ComPtr<ITypeLib> baseLibrary;
  UINT index = 0;
  // The GUID alone would also match an IDispatch defined in this library. Asking for the
  // containing library shows that the base really is imported.
  ASSERT_EQ(base->GetContainingTypeLib(baseLibrary.put(), &index), S_OK);
  const TLIBATTR stdole = LibraryAttributes(baseLibrary.get());
  EXPECT_TRUE(IsEqualGUID(stdole.guid, kStdoleLibid));
  EXPECT_EQ(stdole.wMajorVerNum, 2);
}

// The members of Ivadex in function-table order: the scripts' contract.
enum class Kind { kProperty, kReadOnlyProperty, kMethod };

// One row per script-visible name. A property with a setter takes two slots in the function table,
// a read-only property or a method takes one.
struct Member {
  DISPID id;
  const wchar_t* name;
  Kind kind;
  VARTYPE type;  // of a property
};

constexpr VARTYPE kShort = VT_I2;
constexpr VARTYPE kText = VT_BSTR;
constexpr VARTYPE kNothing = VT_EMPTY;

// Row order fixes the slots. The first five rows fill slots 7 to 16, a get and a put for each, so
// ReadwebPin is in slot 17. A row inserted in the middle would move the later functions and break
// callers bound to the table, even with the ids unchanged. Id 3 is not used.
const Member kMembers[] = {
    {1, L"iBaudRate", Kind::kProperty, kShort},        {2, L"iBpPort", Kind::kProperty, kShort},
    {4, L"iEncryptType", Kind::kProperty, kShort},     {5, L"iPwdDataLen", Kind::kProperty, kShort},
    {6, L"cPwdData", Kind::kProperty, kText},       {7, L"ReadwebPin", Kind::kMethod, kNothing},
    {8, L"iPadTimes", Kind::kProperty, kShort},        {9, L"cComPort", Kind::kProperty, kText},
    {10, L"SelBpPort", Kind::kMethod, kNothing},       {11, L"iComPort", Kind::kProperty, kShort},
    {12, L"iTracknum", Kind::kProperty, kShort},       {13, L"iIbmCharacter", Kind::kProperty, kShort},
    {14, L"cTrack2Data", Kind::kProperty, kText},   {15, L"cTrack3Data", Kind::kProperty, kText},
    {16, L"ReadWebMsr", Kind::kMethod, kNothing},      {17, L"WriteWebMsr", Kind::kMethod, kNothing},
    {18, L"iStatus", Kind::kProperty, kShort},         {19, L"iDesPinLength", Kind::kProperty, kShort},
    {20, L"cInput2Data", Kind::kProperty, kText},   {21, L"cInput3Data", Kind::kProperty, kText},
    {22, L"cComData", Kind::kProperty, kText},      {23, L"SendComData", Kind::kMethod, kNothing},
    {24, L"iBp_K_1200", Kind::kProperty, kShort},      {25, L"iTimeOut", Kind::kProperty, kShort},
    {26, L"iDesType", Kind::kProperty, kShort},        {27, L"iMkeyId", Kind::kProperty, kShort},
    {28, L"cMkey", Kind::kProperty, kText},         {29, L"DownMKey", Kind::kMethod, kNothing},
    {30, L"iWkeyId", Kind::kProperty, kShort},         {31, L"cWorkKey", Kind::kProperty, kText},
    {32, L"cAccount", Kind::kProperty, kText},      {33, L"cEncryPtedPin", Kind::kProperty, kText},
    {34, L"Ansi98webGetDesKey", Kind::kMethod, kNothing}, {35, L"ResetPinPad", Kind::kMethod, kNothing},
    // Added after the first 34, at the end of the table, so that no earlier slot moves.
    {36, L"iReason", Kind::kReadOnlyProperty, kShort},
};

// One function of the table as the type library describes it.
struct Function {
  // Shared by the get and the put of a property; invoke tells them apart.
  DISPID id;
  std::wstring name;
  INVOKEKIND invoke;
  VARTYPE parameter;  // VT_EMPTY: none
  bool returnValue;   // the parameter is [out, retval] by pointer
  std::wstring help;

  // Compares help as well, so signatures can be compared by themselves after WithoutHelp has
  // emptied it.
  bool operator==(const Function&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print mismatching tables. Wide
// strings go through PrintToString because a narrow stream cannot take them. The get of iBaudRate
// prints as 1 L"iBaudRate" invoke 2 parameter 2 retval L"".
void PrintTo(const Function& f, std::ostream* out) {
  *out << f.id << " " << ::testing::PrintToString(f.name) << " invoke " << f.invoke << " parameter " << f.parameter
       << (f.returnValue ? " retval " : " ") << ::testing::PrintToString(f.help);
}

// The help strings are compared apart (below): here only the signatures.
std::vector<Function> ExpectedFunctions() {
  // Expands the rows into table entries: 26 writable properties give 52, the read-only one gives 1
  // and the eight methods give 8, 61 in total. The get comes before the put, an order the help
  // check relies on too.
  std::vector<Function> functions;
  for (const Member& member : kMembers) {
    if (member.kind == Kind::kMethod) {
      functions.push_back({member.id, member.name, INVOKE_FUNC, kNothing, false, {}});
    } else {
      functions.push_back({member.id, member.name, INVOKE_PROPERTYGET, member.type, true, {}});
      if (member.kind == Kind::kProperty) {
        functions.push_back({member.id, member.name, INVOKE_PROPERTYPUT, member.type, false, {}});
      }
    }
  }
  return functions;
}

// Works on its own copy, because the caller still needs the help texts after the comparison.
std::vector<Function> WithoutHelp(std::vector<Function> functions) {
  for (Function& function : functions) function.help.clear();
  return functions;
}

TEST_F(TypeLibrary, IvadexHasTheMembersInTableOrder) {
  ComPtr<ITypeInfo> side = InterfaceSide();
  ASSERT_TRUE(side);
  const TYPEATTR attributes = Attributes(side.get());
  std::vector<Function> functions;
  for (UINT index = 0; index < attributes.cFuncs; ++index) {
    // Lent by the type info and given back by ReleaseFuncDesc below. The checks in between are
    // non-fatal, so none of them can return early and skip the release.
    FUNCDESC* description = nullptr;
    ASSERT_EQ(side->GetFuncDesc(index, &description), S_OK);
    Function function{description->memid, {}, description->invkind, kNothing, false, {}};
    // Every function returns an HRESULT, in the slot after the seven of IUnknown and IDispatch.
    EXPECT_EQ(description->elemdescFunc.tdesc.vt, VT_HRESULT) << index;
    EXPECT_EQ(description->callconv, CC_STDCALL) << index;
    // oVft is an offset in bytes and not a slot number: with four-byte pointers the first function
    // is at 28 and the second at 32.
    EXPECT_EQ(description->oVft, static_cast<SHORT>((7 + index) * sizeof(void*))) << index;
    EXPECT_LE(description->cParams, 1) << index;
    if (description->cParams == 1) {
      const ELEMDESC& parameter = description->lprgelemdescParam[0];
      const USHORT flags = parameter.paramdesc.wParamFlags;
      // A returned short is described as VT_PTR to VT_I2. The next line looks through the pointer,
      // so a get and a put of the same property record the same type.
      function.returnValue = flags == (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL) && parameter.tdesc.vt == VT_PTR;
      function.parameter = function.returnValue ? parameter.tdesc.lptdesc->vt : parameter.tdesc.vt;
      if (!function.returnValue) {
        EXPECT_EQ(flags, PARAMFLAG_FIN) << index;
      }
    }
    side->ReleaseFuncDesc(description);
    // Asked by the copied id, so it does not matter that the description has been released.
    const Documentation documentation = Document(side.get(), function.id);
    function.name = documentation.name;
    function.help = documentation.help;
    functions.push_back(function);
  }
  // One comparison covers the number of functions, their order and their signatures.
  EXPECT_EQ(WithoutHelp(functions), ExpectedFunctions());

  // Object browsers show one line that says what the member is: a property's get and put share
  // it, and no member is left with a bare placeholder that only repeats its name.
  for (size_t i = 0; i < functions.size(); ++i) {
    const Function& function = functions[i];
    EXPECT_FALSE(function.help.empty()) << ::testing::PrintToString(function.name);
    EXPECT_NE(function.help, L"property " + function.name);
    EXPECT_NE(function.help, L"method " + function.name);
    if (function.invoke == INVOKE_PROPERTYPUT) {
      // Keeps i - 1 from wrapping around if a put came first in the table.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(function.help, functions[i - 1].help) << ::testing::PrintToString(function.name);
    }
  }
}

TEST_F(TypeLibrary, PropertyGetsReturnTheirValueInPVal) {
  ComPtr<ITypeInfo> side = InterfaceSide();
  ASSERT_TRUE(side);
  for (const Member& member : kMembers) {
    if (member.kind == Kind::kMethod) continue;
    UniqueBstr names[2];
    BSTR raw[2] = {};
    UINT count = 0;
    // GetNames puts the member's own name first and the parameter names after it, so a get with
    // one parameter yields two. Methods are skipped above because they have no parameter to name.
    ASSERT_EQ(side->GetNames(member.id, raw, 2, &count), S_OK);
    // Ownership passes to names before the count is asserted, so a fatal failure there leaks no
    // string.
    for (UINT i = 0; i < count; ++i) names[i].reset(raw[i]);
    ASSERT_EQ(count, 2u) << ::testing::PrintToString(std::wstring(member.name));
    EXPECT_EQ(std::wstring(names[1].get()), L"pVal");
  }
}

}  // namespace
}  // namespace torvadex::testing
