// The class object and the module's lifetime exports, through the loaded module.
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

#include "tests/module/module_under_test.h"
#include "torvadex_h.h"
#include "win/com_ptr.h"

namespace torvadex::testing {
namespace {

// Stands in for a sentinel that a failing call must overwrite with null.
void* const UNTOUCHED = reinterpret_cast<void*>(0x1);

// An outer object of an aggregate, living on the test's stack: it counts its references and
// hands every interface but IUnknown to the inner object.
class OuterObject final : public IUnknown {
 public:
  // IUnknown is answered with the outer object itself, so a client meets the same identity through
  // whichever interface it asks. Other requests go to the inner object with no AddRef here: the
  // interfaces of an aggregated object pass their counting on to the outer one, so the count still
  // rises by one.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    *result = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *result = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, result) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching zero deletes nothing, since the object lives on the stack; tests compare the count
  // instead.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }

  // Starts at one for the test's own reference, so handing out one interface makes it two.
  ULONG references = 1;
  // The inner object's own IUnknown, which does not delegate to the outer object. Resetting it is
  // what ends the inner object.
  ComPtr<IUnknown> inner;
};

class ClassObject : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.Loaded()); }

  // Gives the caller a reference of its own, which holds the module until it is released. A
  // failure is recorded without leaving the test, because gtest's ASSERT macros need a function
  // returning void, so the pointer can then be null.
  ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(module_.GetClassObject(CLSID_vadex, IID_IClassFactory, factory.put_void()), S_OK);
    return factory;
  }

  ModuleUnderTest module_;
};

TEST_F(ClassObject, IsTheSameObjectEveryTime) {
  ComPtr<IClassFactory> first = Factory();
  ComPtr<IClassFactory> second = Factory();
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(module_.GetClassObject(CLSID_vadex, IID_IUnknown, unknown.put_void()), S_OK);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  // COM compares identity by the IUnknown pointer, so the two requests must agree here even though
  // they named different interfaces.
  EXPECT_EQ(static_cast<IUnknown*>(first.get()), unknown.get());
}

TEST_F(ClassObject, IsMadeOnceWhenManyThreadsAskFirst) {
  constexpr int kThreads = 8;
  std::array<IClassFactory*, kThreads> factories{};
  // Each thread blocks until the eighth arrives, so the first requests for the class object fall
  // as close together as possible.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (IClassFactory*& factory : factories) {
    // Capturing the loop's reference by reference binds to the array element itself, so each
    // thread keeps writing to its own slot after the loop has moved on.
    threads.emplace_back([&] {
      start.arrive_and_wait();
      // The result code is dropped: a failed call shows as a null slot, which the checks after the
      // join catch.
      module_.GetClassObject(CLSID_vadex, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread got a reference of its own, so each slot is released once. Slot 0 is still
  // compared after its release, but just as an address.
  for (IClassFactory* factory : factories) {
    EXPECT_EQ(factory, factories[0]);
    if (factory != nullptr) factory->Release();
  }
  EXPECT_NE(factories[0], nullptr);
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

struct RefusedRequest {
  const char* name;
  const CLSID* clsid;
  const IID* iid;
  HRESULT result;
};

void PrintTo(const RefusedRequest& c, std::ostream* out) { *out << c.name; }

class RefusedClassObject : public ClassObject, public ::testing::WithParamInterface<RefusedRequest> {};

TEST_P(RefusedClassObject, GivesTheErrorAndNull) {
  // The result starts as a non-null marker, so the null check proves that the call wrote to it.
  // The module must also be free to unload, which a reference kept on a refused request would
  // prevent.
  const RefusedRequest& c = GetParam();
  void* result = UNTOUCHED;
  EXPECT_EQ(module_.GetClassObject(*c.clsid, *c.iid, &result), c.result);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

// The first two rows name an unknown class, the second by passing an interface's id as a class id.
// The last two name the right class but ask its class object for interfaces it does not have,
// which must give a different error.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedClassObject,
    ::testing::Values(RefusedRequest{"OtherClass", &CLSID_StdFont, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
                      RefusedRequest{"InterfaceIdForClass", &IID_Ivadex, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
                      RefusedRequest{"Dispatch", &CLSID_vadex, &IID_IDispatch, E_NOINTERFACE},
                      RefusedRequest{"ObjectInterface", &CLSID_vadex, &IID_Ivadex, E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<RefusedRequest>& info) { return info.param.name; });

TEST_F(ClassObject, NullResultPointerIsRefused) {
  EXPECT_EQ(module_.GetClassObject(CLSID_vadex, IID_IClassFactory, nullptr), E_POINTER);
  ComPtr<IClassFactory> factory = Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_Ivadex, nullptr), E_POINTER);
}

TEST_F(ClassObject, OnlyOutsideReferencesKeepTheModule) {
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory = Factory();
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
  // A balanced pair must leave the count where it was: the module is still held by the one
  // reference in factory.
  factory->AddRef();
  factory->Release();
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
  factory.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
  // The cache's own reference is still there: asking again gives a working class object.
  factory = Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
}

TEST_F(ClassObject, LockServerHoldsTheModuleUntilUnlocked) {
  ComPtr<IClassFactory> factory = Factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  // With the factory reference gone, the lock alone must keep the module. Unlocking needs a class
  // object again, and that reference has to go too before the module reports that it can unload.
  factory.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
  factory = Factory();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

TEST_F(ClassObject, EachLiveObjectHoldsTheModule) {
  ComPtr<Ivadex> pad;
  // The temporary factory is released at the end of this statement, so from here on the pad is the
  // one thing holding the module.
  ASSERT_EQ(Factory()->CreateInstance(nullptr, IID_Ivadex, pad.put_void()), S_OK);
  ASSERT_TRUE(pad);
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
  short baudRate = 0;
  EXPECT_EQ(pad->get_iBaudRate(&baudRate), S_OK);
  EXPECT_EQ(baudRate, 9600);
  pad.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

TEST_F(ClassObject, AnInterfaceTheObjectLacksLeavesNoObjectBehind) {
  ComPtr<IClassFactory> factory = Factory();
  ASSERT_TRUE(factory);
  for (const IID* iid : {&IID_IPersistStreamInit, &IID_IClassFactory, &IID_IConnectionPointContainer}) {
    void* result = UNTOUCHED;
    EXPECT_EQ(factory->CreateInstance(nullptr, *iid, &result), E_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
  }
  // Released first, because the class object's own reference would hide whether a refused creation
  // had left an object alive.
  factory.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

TEST_F(ClassObject, AggregationAsksForTheInnerUnknownOnly) {
  ComPtr<IClassFactory> factory = Factory();
  ASSERT_TRUE(factory);
  OuterObject outer;
  void* result = UNTOUCHED;
  // COM lets an aggregated object be created through IUnknown alone, since the outer object needs
  // the inner one's own IUnknown. The refusal must also leave the outer object's count at one.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_Ivadex, &result), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(outer.references, 1u);
  factory.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

TEST_F(ClassObject, AggregatedObjectDelegatesToItsOuterObject) {
  OuterObject outer;
  ASSERT_EQ(Factory()->CreateInstance(&outer, IID_IUnknown, outer.inner.put_void()), S_OK);
  ASSERT_TRUE(outer.inner);
  EXPECT_NE(outer.inner.get(), static_cast<IUnknown*>(&outer));

  // Through the outer object, as its clients see the aggregate.
  ComPtr<Ivadex> pad;
  ASSERT_EQ(outer.QueryInterface(IID_Ivadex, pad.put_void()), S_OK);
  // The new reference was counted on the outer object: one for the test and one for pad.
  EXPECT_EQ(outer.references, 2u);
  ComPtr<IUnknown> identity;
  ASSERT_EQ(pad->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
  // Asking an inner interface for IUnknown must lead back to the outer object, otherwise clients
  // would see two identities in one aggregate.
  EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
  identity.reset();
  short comPort = 0;
  EXPECT_EQ(pad->get_iComPort(&comPort), S_OK);
  EXPECT_EQ(comPort, 1);
  pad.reset();
  EXPECT_EQ(outer.references, 1u);

  // All outside interfaces are gone, yet the inner object is alive through outer.inner and still
  // holds the module.
  EXPECT_EQ(module_.CanUnloadNow(), S_FALSE);
  outer.inner.reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

// The exports by name, and the ordinals that the module's clients may bind to.
struct ExportCase {
  WORD ordinal;
  const char* name;
};

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

class Exports : public ClassObject, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(Exports, HaveTheirNamesAtTheirOrdinals) {
  const ExportCase& c = GetParam();
  void* byName = ExportAddress(module_.Handle(), c.name);
  ASSERT_NE(byName, nullptr);
  // MAKEINTRESOURCEA puts the number where the name pointer would be, which GetProcAddress reads
  // as an ordinal. Equal addresses show that both ways lead to the same function.
  EXPECT_EQ(ExportAddress(module_.Handle(), MAKEINTRESOURCEA(c.ordinal)), byName);
}

INSTANTIATE_TEST_SUITE_P(Module, Exports,
                         ::testing::Values(ExportCase{1, "DllCanUnloadNow"}, ExportCase{2, "DllGetClassObject"},
                                           ExportCase{3, "DllRegisterServer"}, ExportCase{4, "DllUnregisterServer"}),
                         [](const ::testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

}  // namespace
}  // namespace torvadex::testing
