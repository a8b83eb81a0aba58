// The control's own property dispatch against the type library's: every call a script engine or
// a careless client can make on a property, run through the control's IDispatch::Invoke and
// through ITypeInfo::Invoke on its Ivadex, must end alike: the same HRESULT, argument index,
// exception information, result and properties afterwards, and the same calls on an object
// passed as the value.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "control/property_call.h"
#include "control/type_info_cache.h"
#include "core/members.h"
#include "tests/control/control_test_support.h"

namespace torvadex::testing {
namespace {

// An object a script passes as a value. With a default value, a get of DISPID_VALUE gives it (or
// the error it is made with); without, it answers no member at all. It counts those gets.
class ValueObject final : public IDispatch {
 public:
  enum class Face { kDispatch, kUnknownOnly };

  static ComPtr<ValueObject> WithDefault(VARIANT value) { return Make(Face::kDispatch, value, S_OK); }
  static ComPtr<ValueObject> FailingDefault(HRESULT error) { return Make(Face::kDispatch, VARIANT{}, error); }
  static ComPtr<ValueObject> WithoutDefault() { return Make(Face::kDispatch, VARIANT{}, DISP_E_MEMBERNOTFOUND); }
  static ComPtr<ValueObject> UnknownOnly() { return Make(Face::kUnknownOnly, VARIANT{}, DISP_E_MEMBERNOTFOUND); }

  int DefaultGets() const { return defaultGets_; }
  ULONG References() const { return references_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    *result = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || (face_ == Face::kDispatch && IsEqualIID(iid, IID_IDispatch))) {
      *result = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id != DISPID_VALUE || (flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    ++defaultGets_;
    if (FAILED(error_)) return error_;
    return result == nullptr ? S_OK : VariantCopy(result, &value_);
  }

 private:
  ValueObject(Face face, VARIANT value, HRESULT error) : face_(face), error_(error) {
    VariantInit(&value_);
    VariantCopy(&value_, &value);
  }
  ~ValueObject() { VariantClear(&value_); }
  static ComPtr<ValueObject> Make(Face face, VARIANT value, HRESULT error) {
    ComPtr<ValueObject> made(new ValueObject(face, value, error));
    made->AddRef();
    return made;
  }

  const Face face_;
  const HRESULT error_;
  VARIANT value_;
  std::atomic<ULONG> references_{0};
  int defaultGets_ = 0;
};

// One argument as a caller passes it, with whatever it points at or holds: a by-reference
// value's target, a string, an object. Made afresh for each call.
struct Argument {
  Argument() {
    VariantInit(&value);
    VariantInit(&referenced);
  }
  ~Argument() {
    VariantClear(&value);
    VariantClear(&referenced);
    SysFreeString(text);
  }
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;

  void Hold(ComPtr<ValueObject> made, VARTYPE type) {
    object = std::move(made);
    value.vt = type;
    value.pdispVal = object.get();
    object->AddRef();
  }

  VARIANT value;       // what the call passes
  VARIANT referenced;  // the target of VT_VARIANT | VT_BYREF
  short i2 = 0;
  LONG i4 = 0;
  double r8 = 0;
  VARIANT_BOOL boolean = VARIANT_FALSE;
  BSTR text = nullptr;
  ComPtr<ValueObject> object;
};

struct Input {
  const char* name;
  std::function<void(Argument&)> make;
};

VARIANT I4Variant(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Every kind of value a script engine passes (JScript: numbers as VT_I4 or VT_R8, strings,
// booleans, null, undefined, objects; VBScript also VT_I2, VT_UI1, VT_R4, VT_CY, VT_DATE, VT_ERROR,
// arrays, and variables by reference), values outside 16 bits, and kinds no engine makes.
const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"empty", [](Argument&) {}},
      {"null", [](Argument& a) { a.value.vt = VT_NULL; }},
      {"I2 7", [](Argument& a) { a.value.vt = VT_I2, a.value.iVal = 7; }},
      {"I2 -32768", [](Argument& a) { a.value.vt = VT_I2, a.value.iVal = -32768; }},
      {"I4 5", [](Argument& a) { a.value.vt = VT_I4, a.value.lVal = 5; }},
      {"I4 32767", [](Argument& a) { a.value.vt = VT_I4, a.value.lVal = 32767; }},
      {"I4 32768", [](Argument& a) { a.value.vt = VT_I4, a.value.lVal = 32768; }},
      {"I4 38400", [](Argument& a) { a.value.vt = VT_I4, a.value.lVal = 38400; }},
      {"I4 -32769", [](Argument& a) { a.value.vt = VT_I4, a.value.lVal = -32769; }},
      {"I4 70000", [](Argument& a) { a.value.vt = VT_I4, a.value.lVal = 70000; }},
      {"R4 2.5", [](Argument& a) { a.value.vt = VT_R4, a.value.fltVal = 2.5f; }},
      {"R8 2.5", [](Argument& a) { a.value.vt = VT_R8, a.value.dblVal = 2.5; }},
      {"R8 3.5", [](Argument& a) { a.value.vt = VT_R8, a.value.dblVal = 3.5; }},
      {"R8 -0.5", [](Argument& a) { a.value.vt = VT_R8, a.value.dblVal = -0.5; }},
      {"R8 32767.5", [](Argument& a) { a.value.vt = VT_R8, a.value.dblVal = 32767.5; }},
      {"R8 1e10", [](Argument& a) { a.value.vt = VT_R8, a.value.dblVal = 1e10; }},
      {"R8 NaN", [](Argument& a) { a.value.vt = VT_R8, a.value.dblVal = std::nan(""); }},
      {"R8 infinity", [](Argument& a) { a.value.vt = VT_R8, a.value.dblVal = HUGE_VAL; }},
      {"CY 12.3456", [](Argument& a) { a.value.vt = VT_CY, a.value.cyVal.int64 = 123456; }},
      {"DATE 45000.75", [](Argument& a) { a.value.vt = VT_DATE, a.value.date = 45000.75; }},
      {"BOOL true", [](Argument& a) { a.value.vt = VT_BOOL, a.value.boolVal = VARIANT_TRUE; }},
      {"BOOL false", [](Argument& a) { a.value.vt = VT_BOOL, a.value.boolVal = VARIANT_FALSE; }},
      {"UI1 200", [](Argument& a) { a.value.vt = VT_UI1, a.value.bVal = 200; }},
      {"I1 -5", [](Argument& a) { a.value.vt = VT_I1, a.value.cVal = -5; }},
      {"UI2 40000", [](Argument& a) { a.value.vt = VT_UI2, a.value.uiVal = 40000; }},
      {"UI4 12", [](Argument& a) { a.value.vt = VT_UI4, a.value.ulVal = 12; }},
      {"I8 -9", [](Argument& a) { a.value.vt = VT_I8, a.value.llVal = -9; }},
      {"UI8 1e12", [](Argument& a) { a.value.vt = VT_UI8, a.value.ullVal = 1000000000000ull; }},
      {"INT 11", [](Argument& a) { a.value.vt = VT_INT, a.value.intVal = 11; }},
      {"UINT 13", [](Argument& a) { a.value.vt = VT_UINT, a.value.uintVal = 13; }},
      {"DECIMAL 17", [](Argument& a) { a.value.vt = VT_DECIMAL, VarDecFromI4(17, &a.value.decVal); }},
      {"ERROR missing", [](Argument& a) { a.value.vt = VT_ERROR, a.value.scode = DISP_E_PARAMNOTFOUND; }},
      {"ERROR 5", [](Argument& a) { a.value.vt = VT_ERROR, a.value.scode = 5; }},
      {"BSTR 7", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L"7"); }},
      {"BSTR 40000", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L"40000"); }},
      {"BSTR abc", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L"abc"); }},
      {"BSTR empty", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L""); }},
      {"BSTR null", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = nullptr; }},
      {"BSTR  12 ", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L" 12 "); }},
      {"BSTR 2.5", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L"2.5"); }},
      {"BSTR &H10", [](Argument& a) { a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L"&H10"); }},
      {"BSTR account", [](Argument& a) {
         a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L"6217001234567890128");
       }},
      {"BSTR with NUL", [](Argument& a) {
         a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocStringLen(L"12\0" L"34", 5);
       }},
      {"BSTR non-ASCII", [](Argument& a) {
         a.value.vt = VT_BSTR, a.value.bstrVal = SysAllocString(L"caf\u00e9 \u20ac");
       }},
      {"object, default I4 9", [](Argument& a) { a.Hold(ValueObject::WithDefault(I4Variant(9)), VT_DISPATCH); }},
      {"object, default I4 99999", [](Argument& a) {
         a.Hold(ValueObject::WithDefault(I4Variant(99999)), VT_DISPATCH);
       }},
      {"object, default BSTR 42", [](Argument& a) {
         VARIANT text;
         VariantInit(&text);
         text.vt = VT_BSTR;
         text.bstrVal = SysAllocString(L"42");
         a.Hold(ValueObject::WithDefault(text), VT_DISPATCH);
         VariantClear(&text);
       }},
      {"object, default null", [](Argument& a) {
         VARIANT null;
         VariantInit(&null);
         null.vt = VT_NULL;
         a.Hold(ValueObject::WithDefault(null), VT_DISPATCH);
       }},
      {"object, default fails", [](Argument& a) { a.Hold(ValueObject::FailingDefault(E_FAIL), VT_DISPATCH); }},
      {"object without default", [](Argument& a) { a.Hold(ValueObject::WithoutDefault(), VT_DISPATCH); }},
      {"object as IUnknown", [](Argument& a) { a.Hold(ValueObject::WithDefault(I4Variant(9)), VT_UNKNOWN); }},
      {"IUnknown only", [](Argument& a) { a.Hold(ValueObject::UnknownOnly(), VT_UNKNOWN); }},
      {"Nothing", [](Argument& a) { a.value.vt = VT_DISPATCH, a.value.pdispVal = nullptr; }},
      {"null IUnknown", [](Argument& a) { a.value.vt = VT_UNKNOWN, a.value.punkVal = nullptr; }},
      {"array of one I4", [](Argument& a) {
         SAFEARRAYBOUND bound{1, 0};
         SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
         LONG index = 0;
         VARIANT element = I4Variant(5);
         SafeArrayPutElement(array, &index, &element);
         a.value.vt = VT_ARRAY | VT_VARIANT, a.value.parray = array;
       }},
      {"by reference I2 8", [](Argument& a) { a.i2 = 8, a.value.vt = VT_I2 | VT_BYREF, a.value.piVal = &a.i2; }},
      {"by reference I4 40000", [](Argument& a) {
         a.i4 = 40000, a.value.vt = VT_I4 | VT_BYREF, a.value.plVal = &a.i4;
       }},
      {"by reference R8 6.5", [](Argument& a) {
         a.r8 = 6.5, a.value.vt = VT_R8 | VT_BYREF, a.value.pdblVal = &a.r8;
       }},
      {"by reference BOOL", [](Argument& a) {
         a.boolean = VARIANT_TRUE, a.value.vt = VT_BOOL | VT_BYREF, a.value.pboolVal = &a.boolean;
       }},
      {"by reference BSTR 21", [](Argument& a) {
         a.text = SysAllocString(L"21"), a.value.vt = VT_BSTR | VT_BYREF, a.value.pbstrVal = &a.text;
       }},
      {"by reference BSTR null", [](Argument& a) { a.value.vt = VT_BSTR | VT_BYREF, a.value.pbstrVal = &a.text; }},
      {"by reference, no target", [](Argument& a) { a.value.vt = VT_I4 | VT_BYREF, a.value.plVal = nullptr; }},
      {"by reference VARIANT I4 12", [](Argument& a) {
         a.referenced = I4Variant(12), a.value.vt = VT_VARIANT | VT_BYREF, a.value.pvarVal = &a.referenced;
       }},
      {"by reference VARIANT BSTR", [](Argument& a) {
         a.referenced.vt = VT_BSTR, a.referenced.bstrVal = SysAllocString(L"33");
         a.value.vt = VT_VARIANT | VT_BYREF, a.value.pvarVal = &a.referenced;
       }},
      {"by reference VARIANT empty", [](Argument& a) {
         a.value.vt = VT_VARIANT | VT_BYREF, a.value.pvarVal = &a.referenced;
       }},
      {"by reference VARIANT object", [](Argument& a) {
         a.Hold(ValueObject::WithDefault(I4Variant(14)), VT_DISPATCH);
         a.referenced = a.value;  // the reference now held by the target
         VariantInit(&a.value);
         a.value.vt = VT_VARIANT | VT_BYREF, a.value.pvarVal = &a.referenced;
       }},
      {"VARIANT without reference", [](Argument& a) { a.value.vt = VT_VARIANT; }},
      {"type 0x7FFF", [](Argument& a) { a.value.vt = 0x7FFF; }},
      {"VT_CLSID", [](Argument& a) { a.value.vt = VT_CLSID; }},
  };
  return inputs;
}

const Input& InputNamed(const std::string& name) {
  for (const Input& input : Inputs()) {
    if (name == input.name) return input;
  }
  ADD_FAILURE() << "no input " << name;
  return Inputs().front();
}

// How the call is made: the flags and the DISPPARAMS around the one value.
struct Shape {
  const char* name;
  WORD flags;
  bool params = true;  // false: no DISPPARAMS at all
  int positional = 1;  // the value first, then I4 1s
  std::vector<DISPID> named = {DISPID_PROPERTYPUT};
  bool wantsResult = true;
};

constexpr WORD kGetFlags = DISPATCH_PROPERTYGET;
constexpr WORD kScriptGetFlags = DISPATCH_PROPERTYGET | DISPATCH_METHOD;  // as VBScript reads a property

const Shape kPut{"put", DISPATCH_PROPERTYPUT};
const Shape kGet{"get", kGetFlags, true, 0, {}};
const Shape kScriptGet{"get as a script reads", kScriptGetFlags, true, 0, {}};

// Every other way of calling a property: wrong counts, missing or extra names, other flags.
const std::vector<Shape>& OtherShapes() {
  static const std::vector<Shape> shapes = {
      {"put, no result", DISPATCH_PROPERTYPUT, true, 1, {DISPID_PROPERTYPUT}, false},
      {"put, value not named", DISPATCH_PROPERTYPUT, true, 1, {}},
      {"put, named 0", DISPATCH_PROPERTYPUT, true, 1, {0}},
      {"put, named 0 then PROPERTYPUT", DISPATCH_PROPERTYPUT, true, 2, {0, DISPID_PROPERTYPUT}},
      {"put, PROPERTYPUT and a named 0", DISPATCH_PROPERTYPUT, true, 2, {DISPID_PROPERTYPUT, 0}},
      {"put, two values", DISPATCH_PROPERTYPUT, true, 2, {DISPID_PROPERTYPUT}},
      {"put, two values unnamed", DISPATCH_PROPERTYPUT, true, 2, {}},
      {"put, no value", DISPATCH_PROPERTYPUT, true, 0, {}},
      {"put, more names than values", DISPATCH_PROPERTYPUT, true, 1, {DISPID_PROPERTYPUT, 0}},
      {"put, no DISPPARAMS", DISPATCH_PROPERTYPUT, false},
      {"put by reference", DISPATCH_PROPERTYPUTREF},
      {"put and put by reference", DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF},
      {"put and get", DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYGET},
      {"put as a method", DISPATCH_PROPERTYPUT | DISPATCH_METHOD},
      kScriptGet,
      {"get, no result", kGetFlags, true, 0, {}, false},
      {"get as a script reads, no result", kScriptGetFlags, true, 0, {}, false},
      {"get with a value", kGetFlags, true, 1, {}},
      {"get with a value, no result", kGetFlags, true, 1, {}, false},
      {"get with a named value", kGetFlags, true, 1, {DISPID_PROPERTYPUT}},
      {"get with a name and no value", kGetFlags, true, 0, {0}},
      {"get, no DISPPARAMS", kGetFlags, false, 0, {}},
      {"method", DISPATCH_METHOD, true, 0, {}},
      {"no flags", 0, true, 0, {}},
  };
  return shapes;
}

// What a call left behind, everything a caller can see.
struct Outcome {
  HRESULT result;
  UINT argumentError;
  std::string exception;
  std::string value;       // the result VARIANT
  std::string properties;  // every property of the control afterwards
  int defaultGets;
  ULONG objectReferences;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << std::hex << "HRESULT 0x" << static_cast<unsigned long>(o.result) << ", argument 0x" << o.argumentError
             << std::dec << ", exception {" << o.exception << "}, result " << o.value << ", default gets "
             << o.defaultGets << ", object references " << o.objectReferences << "\n  properties " << o.properties;
}

std::string Describe(const VARIANT& v) {
  std::ostringstream out;
  out << "vt 0x" << std::hex << v.vt << std::dec;
  switch (v.vt) {
    case VT_I2: out << " " << v.iVal; break;
    case VT_I4: out << " " << v.lVal; break;
    case VT_BSTR: out << (v.bstrVal == nullptr ? " null" : " \"" + std::string(v.bstrVal, v.bstrVal + SysStringLen(v.bstrVal)) + "\""); break;
    default: break;
  }
  return out.str();
}

constexpr UINT kUntouchedArgument = 0xBADu;
constexpr LONG kUntouchedResult = 0x5A5A;
constexpr SCODE kUntouchedScode = 0x1234;
constexpr short kNumbersBefore = 1234;

class PropertyDispatchTest : public ScriptedControlTest {
 protected:
  using Path = std::function<HRESULT(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)>;

  void SetUp() override {
    ScriptedControlTest::SetUp();
    ASSERT_EQ(control_->QueryInterface(IID_IDispatch, dispatch_.put_void()), S_OK);
    ASSERT_EQ(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo_.put()), S_OK);
    control_path_ = [this](DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           UINT* argumentError) {
      return dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result, exception, argumentError);
    };
    library_path_ = [this](DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           UINT* argumentError) {
      return typeInfo_->Invoke(control_.get(), id, flags, params, result, exception, argumentError);
    };
  }
  void TearDown() override {
    typeInfo_.reset();
    dispatch_.reset();
    ScriptedControlTest::TearDown();
  }

  std::string Properties() {
    std::ostringstream out;
    for (const NumberMember& member : kNumberMembers) out << member.name << "=" << ReadNumber(control_.get(), member.get) << " ";
    for (const TextMember& member : kTextMembers) {
      const std::wstring text = ReadText(control_.get(), member.get);
      out << member.name << "=\"" << std::string(text.begin(), text.end()) << "\" ";
    }
    out << "iReason=" << ReadNumber(control_.get(), &Ivadex::get_iReason);
    return out.str();
  }

  // Every property but iReason to a value no call in the tables gives it.
  void ResetProperties() {
    short value = kNumbersBefore;
    for (const NumberMember& member : kNumberMembers) EXPECT_EQ((control_.get()->*member.put)(value++), S_OK);
    for (const TextMember& member : kTextMembers) WriteText(control_.get(), member.put, L"before");
  }

  // The call made once, through one path, on a control whose properties are as before each call.
  Outcome Run(const Path& path, DISPID id, const Shape& shape, const Input& input) {
    ResetProperties();

    Argument value;
    input.make(value);
    std::vector<VARIANT> arguments(static_cast<size_t>(shape.positional), I4Variant(1));
    if (!arguments.empty()) arguments[0] = value.value;  // borrowed: the Argument still owns it
    std::vector<DISPID> named = shape.named;
    DISPPARAMS params{arguments.data(), named.data(), static_cast<UINT>(arguments.size()),
                      static_cast<UINT>(named.size())};
    VARIANT result = I4Variant(kUntouchedResult);
    EXCEPINFO exception{};
    exception.scode = kUntouchedScode;
    UINT argumentError = kUntouchedArgument;

    Outcome outcome{};
    outcome.result = path(id, shape.flags, shape.params ? &params : nullptr, shape.wantsResult ? &result : nullptr,
                          &exception, &argumentError);
    outcome.argumentError = argumentError;
    std::ostringstream thrown;
    thrown << "code " << exception.wCode << " scode 0x" << std::hex << exception.scode << std::dec << " source "
           << (exception.bstrSource != nullptr) << " description " << (exception.bstrDescription != nullptr);
    outcome.exception = thrown.str();
    outcome.value = Describe(result);
    outcome.properties = Properties();
    if (value.object) {
      outcome.defaultGets = value.object->DefaultGets();
      outcome.objectReferences = value.object->References();
    }
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return outcome;
  }

  void ExpectAlike(DISPID id, const Shape& shape, const Input& input) {
    SCOPED_TRACE(::testing::Message() << "DISPID " << id << ", " << shape.name << ", " << input.name);
    const Outcome direct = Run(control_path_, id, shape, input);
    const Outcome library = Run(library_path_, id, shape, input);
    EXPECT_EQ(direct, library);
  }

  PrivateTypeLibrary library_;
  ComPtr<IDispatch> dispatch_;
  ComPtr<ITypeInfo> typeInfo_;
  Path control_path_;
  Path library_path_;
};

constexpr DISPID kTimeOut = 25;
constexpr DISPID kAccount = 32;
constexpr DISPID kStatus = 18;
constexpr DISPID kReason = 36;  // no put

TEST_F(PropertyDispatchTest, EveryInputPutAsTheTypeLibraryPutsIt) {
  for (const DISPID id : {kTimeOut, kAccount, kStatus, kReason}) {
    for (const Input& input : Inputs()) ExpectAlike(id, kPut, input);
  }
}

TEST_F(PropertyDispatchTest, EveryOtherCallShapeEndsAsTheTypeLibrarysDoes) {
  const Input& number = InputNamed("I4 5");
  const Input& text = InputNamed("BSTR 7");
  for (const DISPID id : {kTimeOut, kAccount, kReason}) {
    for (const Shape& shape : OtherShapes()) {
      ExpectAlike(id, shape, number);
      ExpectAlike(id, shape, text);
    }
  }
}

// Each DISPID the interface has, and some it hasn't: properties reach their own member, methods
// and unassigned ids are no property.
TEST_F(PropertyDispatchTest, EveryDispidGetsAndPutsAsTheTypeLibraryDoes) {
  const Input& number = InputNamed("I4 5");
  for (DISPID id = -5; id <= 40; ++id) {
    ExpectAlike(id, kGet, number);
    ExpectAlike(id, kPut, number);
  }
  ExpectAlike(35, kScriptGet, number);  // a method read as VBScript reads a property: it runs
}

// The table the control dispatches from, as built from the registered type information: every
// property reaches the member of its own name, only iReason lacks a put, and no method or
// unassigned DISPID is taken for a property.
TEST_F(PropertyDispatchTest, TableFromTheTypeInformationNamesEveryPropertysMember) {
  const TypeInfoCache* cache = nullptr;
  ASSERT_EQ(TypeInfoCache::Acquire(LOCALE_USER_DEFAULT, &cache), S_OK);
  const auto idOf = [&](const char* name) {
    const std::wstring wide = Widen(name);
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    DISPID id = -77;
    EXPECT_EQ(typeInfo_->GetIDsOfNames(names, 1, &id), S_OK) << name;
    return id;
  };
  const auto expectMember = [&](const char* name, DirectProperty::Kind kind, std::string_view member, bool puts) {
    SCOPED_TRACE(name);
    const DirectProperty* property = cache->Properties().Find(idOf(name));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->kind, kind);
    const std::string_view reached = kind == DirectProperty::Kind::kNumber
                                         ? core::NameOf(static_cast<core::Number>(property->member))
                                     : kind == DirectProperty::Kind::kText ? core::NameOf(static_cast<core::Text>(property->member))
                                                                           : std::string_view();
    EXPECT_EQ(reached, member);
    EXPECT_TRUE(property->gets);
    EXPECT_EQ(property->puts, puts);
  };
  for (const NumberMember& member : kNumberMembers) {
    expectMember(member.name, DirectProperty::Kind::kNumber, member.name, true);
  }
  for (const TextMember& member : kTextMembers) expectMember(member.name, DirectProperty::Kind::kText, member.name, true);
  expectMember("iReason", DirectProperty::Kind::kReason, "", false);

  for (const MethodMember& method : kMethodMembers) EXPECT_EQ(cache->Properties().Find(idOf(method.name)), nullptr);
  for (const DISPID id : {3, 0, -1, 37, 0x60000000, 0x60010000}) EXPECT_EQ(cache->Properties().Find(id), nullptr) << id;
}

// The calls script engines make for a property are served without the type information; every
// other shape goes to it.
TEST(PropertyCallShape, OnlyTheScriptsPlainGetsAndPutsAreDirect) {
  VARIANT value = I4Variant(5);
  DISPID putName = DISPID_PROPERTYPUT;
  DISPID otherName = 0;
  DISPID twoNames[] = {DISPID_PROPERTYPUT, 0};
  VARIANT twoValues[] = {I4Variant(5), I4Variant(6)};
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  DISPPARAMS named{&value, &putName, 1, 1};
  DISPPARAMS unnamed{&value, nullptr, 1, 0};
  DISPPARAMS namedOther{&value, &otherName, 1, 1};
  DISPPARAMS namedTwice{twoValues, twoNames, 2, 2};
  DISPPARAMS namedAndExtra{twoValues, &putName, 2, 1};
  const struct {
    const char* what;
    WORD flags;
    DISPPARAMS* params;
    bool get;
    bool put;
  } cases[] = {
      {"JScript's get", DISPATCH_PROPERTYGET, &none, true, false},
      {"VBScript's get", DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, true, false},
      {"a put", DISPATCH_PROPERTYPUT, &named, false, true},
      {"a get with an argument", DISPATCH_PROPERTYGET, &unnamed, false, false},
      {"a call", DISPATCH_METHOD, &none, false, false},
      {"a get and put", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, &none, false, false},
      {"no parameters", DISPATCH_PROPERTYGET, nullptr, false, false},
      {"a put by reference", DISPATCH_PROPERTYPUTREF, &named, false, false},
      {"a put also by reference", DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, &named, false, false},
      {"a put without the name", DISPATCH_PROPERTYPUT, &unnamed, false, false},
      {"a put named otherwise", DISPATCH_PROPERTYPUT, &namedOther, false, false},
      {"a put with a second name", DISPATCH_PROPERTYPUT, &namedTwice, false, false},
      {"a put with a second value", DISPATCH_PROPERTYPUT, &namedAndExtra, false, false},
      {"a put without a value", DISPATCH_PROPERTYPUT, &none, false, false},
      {"a put with no parameters", DISPATCH_PROPERTYPUT, nullptr, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainGet(c.flags, c.params), c.get) << c.what;
    EXPECT_EQ(IsPlainPut(c.flags, c.params), c.put) << c.what;
  }
}

}  // namespace
}  // namespace torvadex::testing
