#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "control/type_info_cache.h"
#include "serial/device_result.h"
#include "tests/control/control_test_support.h"

// Calls by name and by DISPID through the registered type library.
namespace torvadex::testing {
namespace {

class DispatchTest : public ScriptedControlTest {
 protected:
  void SetUp() override {
    // The base class goes first because control_, used on the next line, comes from it.
    ScriptedControlTest::SetUp();
    ASSERT_EQ(control_->QueryInterface(IID_IDispatch, dispatch_.put_void()), S_OK);
  }
  void TearDown() override {
    // This reference goes before the base class tears down, so the fixture no longer keeps the
    // control alive by it.
    dispatch_.reset();
    ScriptedControlTest::TearDown();
  }

  // Looks up a single name. GetIDsOfNames takes non-const strings, hence the cast; the name is
  // only read.
  HRESULT IdOf(const std::wstring& name, DISPID* id) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    return dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
  }
  // Sets a property by DISPID. The VARIANT is a plain copy and is not cleared here, so a string
  // inside it stays with the caller.
  HRESULT Put(DISPID id, VARIANT value) {
    // Automation requires the new value of a property put to be passed as a named argument with
    // this special id; without it Invoke does not accept the call as a put.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    UINT argumentError = 0;
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                             nullptr, &argumentError);
  }
  // Reads a property by DISPID. The caller initializes the result beforehand and must clear it
  // afterwards when it holds a string.
  HRESULT Get(DISPID id, VARIANT* result) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    UINT argumentError = 0;
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result,
                             nullptr, &argumentError);
  }
  // Asks for DISPATCH_METHOD alone, so the DISPID of a property is refused here even though the
  // member exists.
  HRESULT Call(DISPID id) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    UINT argumentError = 0;
    return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                             &argumentError);
  }

  // Constructed before SetUp runs, and destroyed after dispatch_ because members go in reverse
  // order of declaration.
  PrivateTypeLibrary library_;
  ComPtr<IDispatch> dispatch_;
};

// Builds a VARIANT by converting a double in place. The value has to fit the type: 38400 works as
// VT_I4 but would overflow as VT_I2 and fail the test here, before any call to the control.
VARIANT Number(VARTYPE type, double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  EXPECT_EQ(VariantChangeType(&v, &v, 0, type), S_OK);
  return v;
}

// The BSTR stays owned by the test; the VARIANT only borrows it.
VARIANT Text(const UniqueBstr& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // VariantClear must not be called on this VARIANT: it would free a string that the UniqueBstr
  // frees again.
  v.bstrVal = text.get();
  return v;
}

TEST_F(DispatchTest, OneTypeInfoDescribingIvadex) {
  UINT count = 0;
  EXPECT_EQ(dispatch_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(dispatch_->GetTypeInfoCount(nullptr), E_POINTER);

  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_Ivadex));
  // attr belongs to the type information and is invalid after this call, so the GUID is compared
  // first.
  info->ReleaseTypeAttr(attr);
  EXPECT_EQ(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
}

TEST_F(DispatchTest, NamesResolveWhateverTheirCase) {
  const struct {
    const wchar_t* name;
    DISPID id;
  } cases[] = {
      {L"iBaudRate", 1},   {L"IBAUDRATE", 1},      {L"ibaudrate", 1},          {L"iBpPort", 2},
      {L"ReadwebPin", 7},  {L"READWEBPIN", 7},     {L"cComData", 22},          {L"SendComData", 23},
      {L"iBp_K_1200", 24}, {L"cEncryPtedPin", 33}, {L"Ansi98webGetDesKey", 34}, {L"ResetPinPad", 35},
  };
  for (const auto& c : cases) {
    // None of the expected ids is -77, so a lookup that returns S_OK without writing the id still
    // fails the comparison.
    DISPID id = -77;
    EXPECT_EQ(IdOf(c.name, &id), S_OK) << std::string(c.name, c.name + wcslen(c.name));
    EXPECT_EQ(id, c.id);
  }
}

// The name cache answers every spelling a script may use with the DISPID the type information
// gives, so no access in another case falls through to the slower lookup.
TEST_F(DispatchTest, CacheFindsEveryMemberInAnyAsciiCase) {
  const TypeInfoCache* cache = nullptr;
  ASSERT_EQ(TypeInfoCache::Acquire(LOCALE_USER_DEFAULT, &cache), S_OK);
  ITypeInfo* info = cache->TypeInfo();
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // The count is copied out because attr is released before the loop starts.
  const UINT functions = attr->cFuncs;
  info->ReleaseTypeAttr(attr);

  std::vector<std::wstring> members;
  for (UINT index = 0; index < functions; ++index) {
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(info->GetFuncDesc(index, &desc), S_OK);
    UniqueBstr name;
    ASSERT_EQ(info->GetDocumentation(desc->memid, name.put(), nullptr, nullptr, nullptr), S_OK);
    info->ReleaseFuncDesc(desc);
    DISPID cached = 0;
    // The inherited IUnknown and IDispatch functions are left to the type information.
    if (cache->FindCached(name.get(), &cached)) members.push_back(Characters(name.get()));
  }
  // The get and the put of a property are separate functions with one name, so the list can hold a
  // name twice and only a lower bound is checked.
  ASSERT_GE(members.size(), 34u) << "every property and method of Ivadex is cached";

  // Returns four spellings in a fixed order; the caller relies on index 1 being the lower-case
  // one. For iBpPort the alternating form is IbPpOrT, as even positions become upper case and odd
  // ones lower.
  const auto spellings = [](const std::wstring& name) {
    std::wstring lower = name, upper = name, alternating = name;
    for (size_t i = 0; i < name.size(); ++i) {
      lower[i] = static_cast<wchar_t>(towlower(name[i]));
      upper[i] = static_cast<wchar_t>(towupper(name[i]));
      alternating[i] = i % 2 ? lower[i] : upper[i];
    }
    return std::vector<std::wstring>{name, lower, upper, alternating};
  };
  std::map<std::wstring, DISPID> idsByFoldedName;  // a property's get and put share one name and id
  for (const std::wstring& member : members) {
    const std::string label(member.begin(), member.end());
    DISPID expected = 0;
    LPOLESTR exact[] = {const_cast<LPOLESTR>(member.c_str())};
    // The reference id comes straight from the type information, so both the cache and the
    // control's own lookup are measured against a source outside them.
    ASSERT_EQ(info->GetIDsOfNames(exact, 1, &expected), S_OK) << label;
    for (const std::wstring& spelling : spellings(member)) {
      DISPID cached = -77;
      EXPECT_TRUE(cache->FindCached(spelling.c_str(), &cached)) << std::string(spelling.begin(), spelling.end());
      EXPECT_EQ(cached, expected) << label;
      DISPID dispatched = -77;
      EXPECT_EQ(IdOf(spelling, &dispatched), S_OK) << label;
      EXPECT_EQ(dispatched, expected) << label;
    }
    // emplace keeps the first entry. The put of a property finds the entry its get made and passes
    // because the ids match; two members that differ only in case but have different ids would
    // fail.
    const auto [folded, fresh] = idsByFoldedName.emplace(spellings(member)[1], expected);
    EXPECT_TRUE(fresh || folded->second == expected) << label << " differs from another member only in case";
  }

  // Only ASCII letters fold: a dotted capital I is another character.
  DISPID id = 0;
  // Full Unicode lower-casing can turn this letter into a plain i, which would make the name match
  // iBaudRate by mistake.
  EXPECT_FALSE(cache->FindCached(L"\u0130BaudRate", &id));
}

TEST_F(DispatchTest, NamesThatAreNoMemberAreUnknown) {
  // iBaudRat and iBaudRateX are a shortened and a lengthened iBaudRate, so a lookup that compares
  // only part of a name would fail here.
  for (const wchar_t* name : {L"NoSuchMember", L"", L"iBaudRat", L"iBaudRateX", L"cComPort2"}) {
    DISPID id = 0;
    EXPECT_EQ(IdOf(name, &id), DISP_E_UNKNOWNNAME) << std::string(name, name + wcslen(name));
  }
}

TEST_F(DispatchTest, FirstUnknownNameEndsTheLookup) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"iBpPort"), const_cast<LPOLESTR>(L"Nope"),
                      const_cast<LPOLESTR>(L"iComPort")};
  DISPID ids[] = {-77, -77, -77};
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names, 3, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 2);
  // iComPort is a real member, with DISPID 11, but it stands after the unknown name, so its slot
  // keeps the starting value.
  EXPECT_EQ(ids[2], -77);
}

// Name, DISPID and function table agree for every property: a put by name through Invoke shows
// in the table's get, and a table put shows in Invoke's get.
TEST_F(DispatchTest, EveryPropertyIsReachedByName) {
  // Each member gets its own pair of values, 100 and 101 for the first, 110 and 111 for the
  // second, so a put that lands in another property shows up as a wrong number.
  short value = 100;
  for (const NumberMember& member : kNumberMembers) {
    DISPID id = 0;
    ASSERT_EQ(IdOf(Widen(member.name), &id), S_OK) << member.name;
    ASSERT_EQ(Put(id, Number(VT_I2, value)), S_OK) << member.name;
    EXPECT_EQ(ReadNumber(control_.get(), member.get), value) << member.name;
    ASSERT_EQ((control_.get()->*member.put)(static_cast<short>(value + 1)), S_OK);
    VARIANT read;
    VariantInit(&read);
    ASSERT_EQ(Get(id, &read), S_OK) << member.name;
    EXPECT_EQ(read.vt, VT_I2) << member.name;
    EXPECT_EQ(read.iVal, value + 1) << member.name;
    value = static_cast<short>(value + 10);
  }
  for (const TextMember& member : kTextMembers) {
    DISPID id = 0;
    ASSERT_EQ(IdOf(Widen(member.name), &id), S_OK) << member.name;
    // The member's name is part of the text, so two properties sharing storage or an id can't pass
    // by holding equal strings. The string must live until Put returns, as the VARIANT only
    // borrows it.
    const UniqueBstr text = MakeBstr(L"by name " + Widen(member.name));
    ASSERT_EQ(Put(id, Text(text)), S_OK) << member.name;
    EXPECT_EQ(ReadText(control_.get(), member.get), Characters(text.get())) << member.name;
    WriteText(control_.get(), member.put, L"by table");
    VARIANT read;
    VariantInit(&read);
    ASSERT_EQ(Get(id, &read), S_OK) << member.name;
    ASSERT_EQ(read.vt, VT_BSTR) << member.name;
    EXPECT_EQ(Characters(read.bstrVal), L"by table") << member.name;
    // Invoke handed over a new string, which the test must free; the numbers above own nothing and
    // need no clearing.
    VariantClear(&read);
  }
}

TEST_F(DispatchTest, UnassignedDispidIsNoMember) {
  // 36 is the DISPID of iReason, which has a get, so it is refused here because Call asks for a
  // method. In automation 0 stands for the default member and -1 for an unknown one.
  for (const DISPID id : {3, 36, 0, -1}) {
    EXPECT_EQ(Call(id), DISP_E_MEMBERNOTFOUND) << id;
  }
}

// The automation service coerces to a 16-bit signed integer before the put is reached; what it
// refuses leaves the property as it was.
TEST_F(DispatchTest, BaudRateTakesOnlySixteenBitValues) {
  // The three strings are declared before the table because its VARIANTs borrow them and must not
  // outlive them.
  const UniqueBstr tooLarge = MakeBstr(L"40000");
  const UniqueBstr notANumber = MakeBstr(L"abc");
  const UniqueBstr digits = MakeBstr(L"2400");
  // A 16-bit signed integer holds -32768 to 32767. So 38400 overflows and the property still reads
  // 9600, while the two limits themselves are accepted. Text is parsed first: "2400" becomes 2400,
  // and "abc" is a type mismatch, not an overflow.
  const struct {
    const char* what;
    VARIANT value;
    HRESULT expected;
    short reads;
  } cases[] = {
      {"38400", Number(VT_I4, 38400), DISP_E_OVERFLOW, 9600},
      {"-40000", Number(VT_I4, -40000), DISP_E_OVERFLOW, 9600},
      {"text 40000", Text(tooLarge), DISP_E_OVERFLOW, 9600},
      {"text abc", Text(notANumber), DISP_E_TYPEMISMATCH, 9600},
      {"1200", Number(VT_I4, 1200), S_OK, 1200},
      {"text 2400", Text(digits), S_OK, 2400},
      {"32767", Number(VT_R8, 32767), S_OK, 32767},
      {"-32768", Number(VT_I4, -32768), S_OK, -32768},
  };
  for (const auto& c : cases) {
    // Starting each case from 9600 makes a refused put visible as 9600 and keeps an accepted value
    // from carrying over into the next case.
    ASSERT_EQ(control_->put_iBaudRate(9600), S_OK);
    EXPECT_EQ(Put(1, c.value), c.expected) << c.what;
    EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iBaudRate), c.reads) << c.what;
  }
}

// A text with a NUL in it is refused by the put itself, which the dispatch service reports as an
// exception carrying the put's E_INVALIDARG (a script engine raises it); the text stays.
TEST_F(DispatchTest, TextHoldingANulIsRefused) {
  const UniqueBstr withNul = MakeBstr(std::wstring(L"a\0b", 3));
  for (const TextMember& member : kTextMembers) {
    DISPID id = 0;
    ASSERT_EQ(IdOf(Widen(member.name), &id), S_OK) << member.name;
    WriteText(control_.get(), member.put, L"previous");
    VARIANT value = Text(withNul);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    EXPECT_EQ(dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                &exception, &argumentError),
              DISP_E_EXCEPTION)
        << member.name;
    EXPECT_EQ(exception.scode, E_INVALIDARG) << member.name;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    EXPECT_EQ(ReadText(control_.get(), member.get), L"previous") << member.name;
  }
}

TEST_F(DispatchTest, MethodRunsByName) {
  DISPID text = 0, send = 0;
  ASSERT_EQ(IdOf(L"cComData", &text), S_OK);
  ASSERT_EQ(IdOf(L"SendComData", &send), S_OK);
  const UniqueBstr data = MakeBstr(L"ping");
  ASSERT_EQ(Put(text, Text(data)), S_OK);
  ASSERT_EQ(Call(send), S_OK);
  EXPECT_EQ(port_.Sent(), B("ping"));
  // A successful send empties the text property, so a second call would not send the same text
  // again.
  EXPECT_EQ(ReadText(control_.get(), &Ivadex::get_cComData), L"");
  EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iStatus), core::kStatusOk);
}

// iReason has a get and no put: a script's write is the dispatch service's error, and the value
// stays what the last method set.
TEST_F(DispatchTest, ReasonIsReadOnly) {
  DISPID reason = 0, reset = 0;
  ASSERT_EQ(IdOf(L"iReason", &reason), S_OK);
  EXPECT_EQ(reason, 36);
  ASSERT_EQ(IdOf(L"ResetPinPad", &reset), S_OK);
  // The call itself returns S_OK although no answer came; the failure is reported through iReason
  // instead.
  ASSERT_EQ(Call(reset), S_OK);  // the scripted port stays silent
  const short silent = static_cast<short>(Reason::kNoAnswer);
  EXPECT_EQ(Put(reason, Number(VT_I2, 0)), DISP_E_MEMBERNOTFOUND);
  VARIANT got;
  VariantInit(&got);
  ASSERT_EQ(Get(reason, &got), S_OK);
  EXPECT_EQ(got.vt, VT_I2);
  EXPECT_EQ(got.iVal, silent);
  EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iReason), silent);
}

// Without the library, every dispatch call reports the loader's error while the function table
// works unchanged; once it is registered again the next call loads it.
TEST_F(DispatchTest, UnregisteredLibraryFailsDispatchOnly) {
  ASSERT_EQ(library_.Unregister(), S_OK);

  // A non-null start value shows that the failing call itself sets the pointer to null.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(info, nullptr);
  DISPID id = 0;
  EXPECT_EQ(IdOf(L"iBaudRate", &id), TYPE_E_LIBNOTREGISTERED);
  // The DISPIDs are passed directly, so these two calls fail because Invoke needs the type
  // information, not because a name was unknown. DISPID 1 is iBaudRate and 23 is SendComData.
  EXPECT_EQ(Put(1, Number(VT_I4, 1200)), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(Call(23), TYPE_E_LIBNOTREGISTERED);

  ASSERT_EQ(control_->put_iBaudRate(4800), S_OK);
  EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iBaudRate), 4800);
  WriteText(control_.get(), &Ivadex::put_cComData, L"still");
  ASSERT_EQ(control_->SendComData(), S_OK);
  EXPECT_EQ(port_.Sent(), B("still"));

  ASSERT_EQ(library_.Register(), S_OK);
  EXPECT_EQ(Put(1, Number(VT_I4, 1200)), S_OK);
  EXPECT_EQ(ReadNumber(control_.get(), &Ivadex::get_iBaudRate), 1200);
}

// The type information is loaded once and kept: removing the registration behind the module's
// back doesn't reach a process that already loaded it.
TEST_F(DispatchTest, LoadedTypeInfoIsKept) {
  DISPID id = 0;
  // This lookup makes the module load the type information; without it the removal below would
  // leave nothing to fall back on.
  ASSERT_EQ(IdOf(L"iBaudRate", &id), S_OK);
  // The system function is called directly because library_.Unregister would also drop the loaded
  // type information, which is what this test needs to keep.
  ASSERT_EQ(UnRegisterTypeLib(LIBID_TORVADEXLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN32), S_OK);
  // A second object shows that the loaded information is shared by the module and not held per
  // control.
  ComPtr<Ivadex> other = NewControl();
  ComPtr<IDispatch> otherDispatch;
  ASSERT_EQ(other->QueryInterface(IID_IDispatch, otherDispatch.put_void()), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"iComPort")};
  EXPECT_EQ(otherDispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, 11);
  EXPECT_EQ(Put(1, Number(VT_I4, 1200)), S_OK);
}

}  // namespace
}  // namespace torvadex::testing
