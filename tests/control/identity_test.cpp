/*
 * Checks the control's COM identity: which interfaces it grants, how references and module locks
 * are counted, how the safety options behave, and how it acts as the inner part of an aggregate.
 * Most tests use a control that stands alone; the aggregation tests put a TestOuter around it, so
 * QueryInterface, AddRef and Release on an entry point go to the outer object while the inner
 * IUnknown keeps a count of its own. Those tests follow one order: aggregate, take entry points
 * from the inner IUnknown, reset them, then drop the inner object, because the entry points are
 * part of it.
 */
#include <gtest/gtest.h>
#include <ocidl.h>
#include <oleidl.h>

#include <atomic>

#include "tests/control/control_test_support.h"

namespace torvadex::testing {
namespace {

// COM identifies an object by the pointer it returns for IID_IUnknown, so two interfaces belong to
// one object when this gives the same value. The reference is released at once: the result is for
// comparison and stays valid only while the caller holds the object.
IUnknown* Identity(IUnknown* object) {
  IUnknown* identity = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  if (identity != nullptr) identity->Release();
  return identity;
}

// A row pairs an IID with an exact result. The same shape serves two questions: what
// QueryInterface returns, and what InterfaceSupportsErrorInfo returns.
struct InterfaceCase {
  const char* name;
  const IID* iid;
  HRESULT expected;
};

// The refused rows are as binding as the granted ones: giving the control one of these interfaces
// means changing its row here.
const InterfaceCase kInterfaces[] = {
    {"IUnknown", &IID_IUnknown, S_OK},
    {"IDispatch", &IID_IDispatch, S_OK},
    {"Ivadex", &IID_Ivadex, S_OK},
    {"ISupportErrorInfo", &IID_ISupportErrorInfo, S_OK},
    {"IObjectSafety", &IID_IObjectSafety, S_OK},
    // Answered only under a policy that lists sites; these tests run with none.
    {"IObjectWithSite", &IID_IObjectWithSite, E_NOINTERFACE},
    {"IPersistStreamInit", &IID_IPersistStreamInit, E_NOINTERFACE},
    {"IPersistPropertyBag", &IID_IPersistPropertyBag, E_NOINTERFACE},
    {"IPersistStream", &IID_IPersistStream, E_NOINTERFACE},
    {"IPersistStorage", &IID_IPersistStorage, E_NOINTERFACE},
    {"IPersist", &IID_IPersist, E_NOINTERFACE},
    {"IOleObject", &IID_IOleObject, E_NOINTERFACE},
    {"IOleControl", &IID_IOleControl, E_NOINTERFACE},
    {"IViewObject", &IID_IViewObject, E_NOINTERFACE},
    {"IProvideClassInfo", &IID_IProvideClassInfo, E_NOINTERFACE},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer, E_NOINTERFACE},
    {"IMarshal", &IID_IMarshal, E_NOINTERFACE},
    {"IClassFactory", &IID_IClassFactory, E_NOINTERFACE},
    {"ITypeInfo", &IID_ITypeInfo, E_NOINTERFACE},
};

// The test framework builds a new fixture for each test, so each starts with a fresh control, one
// reference held by control_ and no safety options set.
class IdentityTest : public ::testing::Test {
 protected:
  ComPtr<Ivadex> control_ = NewControl();
};

TEST_F(IdentityTest, AnswersExactlyItsInterfaces) {
  IUnknown* const identity = Identity(control_.get());
  for (const InterfaceCase& c : kInterfaces) {
    // Starting from a non-null value proves that a refusal writes null and does not merely leave
    // the pointer alone.
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(control_->QueryInterface(*c.iid, &result), c.expected) << c.name;
    if (c.expected != S_OK) {
      EXPECT_EQ(result, nullptr) << c.name;
      continue;
    }
    // Every COM interface begins with the methods of IUnknown, so the raw pointer can be treated
    // as one whichever interface was asked for.
    ComPtr<IUnknown> answered(static_cast<IUnknown*>(result));
    EXPECT_EQ(Identity(answered.get()), identity) << c.name << " belongs to the same object";
  }
}

TEST_F(IdentityTest, DispatchAndIvadexAreTheObjectsOwnEntryPoint) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(control_->QueryInterface(IID_IDispatch, dispatch.put_void()), S_OK);
  // The addresses must be equal, not just the identities: the control uses one entry point for
  // IUnknown, IDispatch and Ivadex.
  EXPECT_EQ(static_cast<IUnknown*>(dispatch.get()), static_cast<IUnknown*>(control_.get()));
  EXPECT_EQ(Identity(control_.get()), static_cast<IUnknown*>(control_.get()));

  // The way back matters as well: from IObjectSafety a query for Ivadex must lead to the very
  // pointer the test started from.
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(control_->QueryInterface(IID_IObjectSafety, safety.put_void()), S_OK);
  ComPtr<Ivadex> back;
  ASSERT_EQ(safety->QueryInterface(IID_Ivadex, back.put_void()), S_OK);
  EXPECT_EQ(back.get(), control_.get());
}

TEST_F(IdentityTest, QueryInterfaceWithoutResultPointerFails) {
  EXPECT_EQ(control_->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

TEST_F(IdentityTest, ReferencesAreCounted) {
  // control_ holds the only reference, so the first AddRef gives 2. Any further holder in the
  // fixture would shift all the numbers in this test.
  EXPECT_EQ(control_->AddRef(), 2u);
  EXPECT_EQ(control_->AddRef(), 3u);
  EXPECT_EQ(control_->Release(), 2u);
  EXPECT_EQ(control_->Release(), 1u);
  ComPtr<ISupportErrorInfo> errorInfo;
  ASSERT_EQ(control_->QueryInterface(IID_ISupportErrorInfo, errorInfo.put_void()), S_OK);
  EXPECT_EQ(control_->AddRef(), 3u) << "a successful QueryInterface adds one reference";
  // The two references left are those of control_ and errorInfo.
  EXPECT_EQ(control_->Release(), 2u);
}

TEST(ModuleLockTest, EachLiveObjectHoldsOneUnit) {
  // Locks are compared with this starting value, so units held elsewhere in the process don't
  // disturb the test.
  const LONG before = ModuleLocks();
  ComPtr<Ivadex> first = NewControl();
  EXPECT_EQ(ModuleLocks(), before + 1);
  ComPtr<Ivadex> second = NewControl();
  EXPECT_EQ(ModuleLocks(), before + 2);
  first->AddRef();
  first->Release();
  EXPECT_EQ(ModuleLocks(), before + 2) << "references don't add units";
  first.reset();
  EXPECT_EQ(ModuleLocks(), before + 1) << "the last Release destroys the object";
  second.reset();
  EXPECT_EQ(ModuleLocks(), before);
}

TEST_F(IdentityTest, ErrorInfoIsDeclaredForIvadexOnly) {
  ComPtr<ISupportErrorInfo> errorInfo;
  ASSERT_EQ(control_->QueryInterface(IID_ISupportErrorInfo, errorInfo.put_void()), S_OK);
  // S_FALSE is a success code, so the results are compared exactly; a SUCCEEDED check would accept
  // every row. IDispatch gets S_FALSE although the object does answer that interface.
  const InterfaceCase cases[] = {
      {"Ivadex", &IID_Ivadex, S_OK},
      {"IDispatch", &IID_IDispatch, S_FALSE},
      {"IUnknown", &IID_IUnknown, S_FALSE},
      {"IObjectSafety", &IID_IObjectSafety, S_FALSE},
      {"IPersistPropertyBag", &IID_IPersistPropertyBag, S_FALSE},
  };
  for (const InterfaceCase& c : cases) {
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(*c.iid), c.expected) << c.name;
  }
}

// One step of a script against the safety options of one object.
struct SafetyStep {
  // The kind decides which fields count: a get ignores mask, and a set ignores supported.
  enum Kind { kSet, kGet } kind;
  const IID* iid;
  DWORD mask;     // set: the option mask
  DWORD enabled;  // set: the options given; get: the options expected enabled
  HRESULT expected;
  DWORD supported;  // get: the options expected supported
};

TEST_F(IdentityTest, SafetyOptionsFollowTheirScript) {
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(control_->QueryInterface(IID_IObjectSafety, safety.put_void()), S_OK);
  // The steps build on one another, so their order can't change. An accepted set replaces just the
  // masked bits: with nothing enabled, mask 1 and options 3 give 1, because bit 2 lies outside the
  // mask. A mask containing the unsupported bit 2 is refused even when it asks to enable nothing,
  // as with mask 3 and options 0. An IID the object doesn't answer gives E_NOINTERFACE.
  const SafetyStep steps[] = {
      {SafetyStep::kGet, &IID_IDispatch, 0, 0, S_OK, 1},
      {SafetyStep::kSet, &IID_IDispatch, 1, 1, S_OK, 0},
      {SafetyStep::kGet, &IID_IDispatch, 0, 1, S_OK, 1},
      {SafetyStep::kGet, &IID_Ivadex, 0, 1, S_OK, 1},  // one option set for the whole object
      {SafetyStep::kGet, &IID_IUnknown, 0, 1, S_OK, 1},
      {SafetyStep::kSet, &IID_IDispatch, 2, 2, E_FAIL, 0},
      {SafetyStep::kSet, &IID_IDispatch, 3, 0, E_FAIL, 0},
      {SafetyStep::kGet, &IID_IDispatch, 0, 1, S_OK, 1},  // a refused set changes nothing
      {SafetyStep::kSet, &IID_IObjectSafety, 0, 0, S_OK, 0},
      {SafetyStep::kGet, &IID_IDispatch, 0, 1, S_OK, 1},  // outside the mask stays as it was
      {SafetyStep::kSet, &IID_Ivadex, 1, 0, S_OK, 0},
      {SafetyStep::kGet, &IID_IDispatch, 0, 0, S_OK, 1},
      {SafetyStep::kSet, &IID_ISupportErrorInfo, 1, 3, S_OK, 0},
      {SafetyStep::kGet, &IID_IDispatch, 0, 1, S_OK, 1},  // only the masked option is taken
      {SafetyStep::kSet, &IID_IPersistPropertyBag, 1, 0, E_NOINTERFACE, 0},
      {SafetyStep::kGet, &IID_IDispatch, 0, 1, S_OK, 1},
      {SafetyStep::kGet, &IID_IPersistPropertyBag, 0, 0, E_NOINTERFACE, 0},
      {SafetyStep::kGet, &IID_IOleObject, 0, 0, E_NOINTERFACE, 0},
  };
  int index = 0;
  for (const SafetyStep& step : steps) {
    if (step.kind == SafetyStep::kSet) {
      EXPECT_EQ(safety->SetInterfaceSafetyOptions(*step.iid, step.mask, step.enabled), step.expected)
          << "step " << index;
    } else {
      // Neither start value is ever expected, so a failing get must write 0 to both outputs, and
      // leaving them untouched fails the test.
      DWORD supported = 0xdead, enabled = 0xbeef;
      EXPECT_EQ(safety->GetInterfaceSafetyOptions(*step.iid, &supported, &enabled), step.expected)
          << "step " << index;
      EXPECT_EQ(supported, step.supported) << "step " << index;
      EXPECT_EQ(enabled, step.enabled) << "step " << index;
    }
    ++index;
  }
}

TEST_F(IdentityTest, SafetyOptionsOnASecondObjectStartAtNone) {
  ComPtr<IObjectSafety> first;
  ASSERT_EQ(control_->QueryInterface(IID_IObjectSafety, first.put_void()), S_OK);
  ASSERT_EQ(first->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1), S_OK);
  // Created after the first object's option was set, so options kept for the whole module instead
  // of per object would show up here. enabled starts at 1 for the same purpose: the 0 must be
  // written.
  ComPtr<Ivadex> other = NewControl();
  ComPtr<IObjectSafety> second;
  ASSERT_EQ(other->QueryInterface(IID_IObjectSafety, second.put_void()), S_OK);
  DWORD supported = 0, enabled = 1;
  EXPECT_EQ(second->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 0u);
}

TEST_F(IdentityTest, SafetyOptionsNeedBothOutPointers) {
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(control_->QueryInterface(IID_IObjectSafety, safety.put_void()), S_OK);
  DWORD value = 0;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &value), E_POINTER);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &value, nullptr), E_POINTER);
}

// An outer object for aggregation tests. It counts its own references and answers IUnknown and
// IPersist itself; every other IID goes to the inner object when it delegates, and is refused
// when it does not or when the outer object hides that IID.
class TestOuter : public IPersist {
 public:
  // Only the pointer to the hidden IID is kept, so the IID must outlive this object; the tests
  // pass the system's constants.
  explicit TestOuter(bool delegates, const IID* hidden = nullptr) : delegates_(delegates), hidden_(hidden) {}

  // Must succeed before Inner or DropInner is used. An aggregated control may only be asked for
  // IUnknown, and the pointer it returns is the inner object's own IUnknown, which does not
  // forward to this class.
  HRESULT Aggregate() {
    return PadControl::CreateInstance(this, IID_IUnknown, reinterpret_cast<void**>(&inner_));
  }
  IUnknown* Inner() const { return inner_; }
  LONG References() const { return references_; }
  // inner_ is cleared before the Release, so a query arriving while the inner object is being
  // destroyed finds null and is refused. There is no destructor to do this: each test that
  // aggregates calls it once, after resetting its entry points.
  void DropInner() { std::exchange(inner_, nullptr)->Release(); }

  // The order sets the priority: this object's own interfaces first, then the two refusals, then
  // the inner object. result must not be null, since it is written before anything else.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    *result = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist)) {
      *result = static_cast<IPersist*>(this);
      AddRef();
      return S_OK;
    }
    if (!delegates_ || inner_ == nullptr) return E_NOINTERFACE;
    if (hidden_ != nullptr && IsEqualIID(iid, *hidden_)) return E_NOINTERFACE;
    // This goes to the inner object's own IUnknown. Asking one of its entry points instead would
    // lead straight back here and never end.
    return inner_->QueryInterface(iid, result);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  // Reaching zero deletes nothing, as the tests keep this object on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references_); }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = CLSID_NULL;
    return S_OK;
  }

 private:
  bool delegates_;
  const IID* hidden_;
  IUnknown* inner_ = nullptr;
  // The initial 1 stands for the test itself, so a count back at 1 means that every entry point
  // has been released.
  std::atomic<LONG> references_{1};
};

// Destruction lets go of every text property: about 1 MB here would stay behind otherwise.
TEST(ModuleLockTest, LastReleaseFreesEveryText) {
  // Allocated before the baseline is taken, so the test's own copy is part of both measurements.
  const UniqueBstr text = MakeBstr(std::wstring(50000, L'8'));
  const size_t before = BusyHeapBytes();
  ComPtr<Ivadex> control = NewControl();
  for (const TextMember& member : kTextMembers) {
    ASSERT_EQ((control.get()->*member.put)(text.get()), S_OK) << member.name;
  }
  control.reset();
  // One text takes 50000 characters of 2 bytes, 100000 bytes in all. The allowance of 65536 bytes
  // is smaller than that, so even a single text left behind fails, while small unrelated
  // allocations pass.
  EXPECT_LT(BusyHeapBytes(), before + 64 * 1024);
}

TEST(ModuleLockTest, FailedCreationLeavesNothingBehind) {
  const LONG before = ModuleLocks();
  // Never aggregates anything here; it only serves as the outer pointer of the second case.
  TestOuter outer(true);
  const struct {
    const char* what;
    IUnknown* outer;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {"an interface it lacks", nullptr, &IID_IPersistStreamInit, E_NOINTERFACE},
      {"aggregated, not asked for IUnknown", static_cast<IPersist*>(&outer), &IID_Ivadex,
       CLASS_E_NOAGGREGATION},
  };
  for (const auto& c : cases) {
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(PadControl::CreateInstance(c.outer, *c.iid, &result), c.expected) << c.what;
    EXPECT_EQ(result, nullptr) << c.what;
    // A count back at its starting value shows that an object built before the interface was
    // refused has been destroyed again.
    EXPECT_EQ(ModuleLocks(), before) << c.what;
  }
  EXPECT_EQ(PadControl::CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
}

TEST(AggregationTest, InnerUnknownOwnsTheObjectAndAnswersItsInterfaces) {
  const LONG before = ModuleLocks();
  TestOuter outer(true);
  ASSERT_EQ(outer.Aggregate(), S_OK);
  EXPECT_EQ(ModuleLocks(), before + 1);
  IUnknown* inner = outer.Inner();

  IUnknown* self = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(self, inner) << "the inner IUnknown answers IUnknown with itself";
  // The query raised the inner count from 1 to 2, and this brings it back, leaving the one
  // reference that outer holds.
  EXPECT_EQ(inner->Release(), 1u);

  ComPtr<Ivadex> control;
  ASSERT_EQ(inner->QueryInterface(IID_Ivadex, control.put_void()), S_OK);
  EXPECT_NE(static_cast<IUnknown*>(control.get()), inner) << "the inner IUnknown is a separate entry point";
  // One is the starting reference and one belongs to control: AddRef on an entry point is passed
  // on to the outer object.
  EXPECT_EQ(outer.References(), 2) << "references to the entry points are the outer object's";
  EXPECT_EQ(inner->AddRef(), 2u) << "the inner count is untouched by them";
  EXPECT_EQ(inner->Release(), 1u);
  // IPersist belongs to the outer object. The inner IUnknown must answer only for its own object,
  // or a query the outer object hands on could circle between the two.
  EXPECT_EQ(inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&self)), E_NOINTERFACE);
  EXPECT_EQ(self, nullptr);
  EXPECT_EQ(inner->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Has to come before DropInner: control points into the inner object, which is destroyed there.
  control.reset();
  EXPECT_EQ(outer.References(), 1);
  outer.DropInner();
  EXPECT_EQ(ModuleLocks(), before) << "the inner object's last Release destroys it";
}

TEST(AggregationTest, EntryPointsAskTheOuterObjectFirst) {
  TestOuter outer(true);
  ASSERT_EQ(outer.Aggregate(), S_OK);
  ComPtr<Ivadex> control;
  ASSERT_EQ(outer.Inner()->QueryInterface(IID_Ivadex, control.put_void()), S_OK);

  EXPECT_EQ(Identity(control.get()), static_cast<IUnknown*>(static_cast<IPersist*>(&outer)))
      << "the aggregate's identity is the outer object";
  ComPtr<IPersist> persist;
  ASSERT_EQ(control->QueryInterface(IID_IPersist, persist.put_void()), S_OK);
  EXPECT_EQ(persist.get(), static_cast<IPersist*>(&outer));
  // The query travels from the entry point to the outer object and from there to the inner one,
  // which supplies the interface.
  ComPtr<IObjectSafety> safety;
  ASSERT_EQ(control->QueryInterface(IID_IObjectSafety, safety.put_void()), S_OK);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(control->QueryInterface(IID_IOleObject, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // Taken after the failed query, when control, persist and safety each hold a reference on top of
  // the starting one.
  const LONG references = outer.References();
  EXPECT_EQ(control->AddRef(), static_cast<ULONG>(references + 1));
  EXPECT_EQ(control->Release(), static_cast<ULONG>(references));
  persist.reset();
  safety.reset();
  control.reset();
  EXPECT_EQ(outer.References(), 1);
  outer.DropInner();
}

// The outer object decides what the aggregate is: an interface it refuses is refused by every
// entry point too, so QueryInterface stays symmetric and a hidden IObjectSafety can't be reached
// around the outer object.
TEST(AggregationTest, EntryPointsAnswerOnlyWhatTheOuterObjectAnswers) {
  TestOuter outer(true, &IID_IObjectSafety);
  ASSERT_EQ(outer.Aggregate(), S_OK);
  ComPtr<Ivadex> control;
  ASSERT_EQ(outer.Inner()->QueryInterface(IID_Ivadex, control.put_void()), S_OK);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(control->QueryInterface(IID_IObjectSafety, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Set again because the previous refusal left null, which would make the next null check pass
  // without proof.
  none = reinterpret_cast<void*>(1);
  EXPECT_EQ(outer.QueryInterface(IID_IObjectSafety, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  ComPtr<ISupportErrorInfo> errorInfo;
  ASSERT_EQ(control->QueryInterface(IID_ISupportErrorInfo, errorInfo.put_void()), S_OK);
  // The second entry point is asked as well, since each has its own way into QueryInterface and
  // all of them must respect the outer object's refusal.
  EXPECT_EQ(errorInfo->QueryInterface(IID_IObjectSafety, &none), E_NOINTERFACE);
  // The starting reference, control and errorInfo make 3, so the refused queries added none.
  EXPECT_EQ(outer.References(), 3);
  errorInfo.reset();
  control.reset();
  outer.DropInner();
}

// An outer object that hands nothing on: the entry points reach no interface of the inner
// object, only the outer object's own.
TEST(AggregationTest, EntryPointsOfANonDelegatingOuterGiveOnlyItsInterfaces) {
  TestOuter outer(false);
  ASSERT_EQ(outer.Aggregate(), S_OK);
  ComPtr<Ivadex> control;
  // The inner IUnknown is asked directly, because this outer object would refuse the request.
  ASSERT_EQ(outer.Inner()->QueryInterface(IID_Ivadex, control.put_void()), S_OK);
  // Even Ivadex is refused through an Ivadex pointer: the entry point leaves the answer to the
  // outer object and does not fall back on the interfaces it implements itself.
  for (const IID* iid : {&IID_Ivadex, &IID_IDispatch, &IID_IObjectSafety, &IID_ISupportErrorInfo}) {
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(control->QueryInterface(*iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  ComPtr<IPersist> persist;
  ASSERT_EQ(control->QueryInterface(IID_IPersist, persist.put_void()), S_OK);
  EXPECT_EQ(persist.get(), static_cast<IPersist*>(&outer));
  // The starting reference, control and persist; the four refusals left the count alone.
  EXPECT_EQ(outer.References(), 3);
  persist.reset();
  control.reset();
  outer.DropInner();
}

TEST(AggregationTest, AggregatedPropertiesWork) {
  TestOuter outer(true);
  ASSERT_EQ(outer.Aggregate(), S_OK);
  ComPtr<Ivadex> control;
  ASSERT_EQ(outer.Inner()->QueryInterface(IID_Ivadex, control.put_void()), S_OK);
  WriteText(control.get(), &Ivadex::put_cAccount, L"6222021234567890");
  EXPECT_EQ(ReadText(control.get(), &Ivadex::get_cAccount), L"6222021234567890");
  // No put comes before this read, so 9600 is the value an aggregated control starts with.
  EXPECT_EQ(ReadNumber(control.get(), &Ivadex::get_iBaudRate), 9600);
  control.reset();
  outer.DropInner();
}

}  // namespace
}  // namespace torvadex::testing
