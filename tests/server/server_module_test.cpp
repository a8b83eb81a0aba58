// The module-wide state on an object map of its own: the class object cache and unload.
#include "server/server_module.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace torvadex {
namespace {

// What happened, in order, across the fakes below.
std::vector<std::string> events;
// Counts successful creations only; a creation made to fail returns before it is counted.
int creations = 0;
// Result of the next call to CreateFake. A failure set here is used up by that call, and the one
// after it succeeds again.
HRESULT nextCreation = S_OK;

// Stands in for a class object with a reference count that tests can read and set. It has static
// storage, so reaching zero records an event and frees nothing.
class FakeClassObject final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    *result = nullptr;
    // Any interface but IUnknown is refused, with the result already cleared as COM requires.
    if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    *result = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    if (--references_ == 0) events.push_back("class object gone");
    return references_;
  }
  ULONG references_ = 1;
};

FakeClassObject fakeClassObject;

// Fills the last function slot of the map entry; these tests ask for class objects only.
HRESULT NoObjects(IUnknown*, REFIID, void** result) {
  *result = nullptr;
  return E_NOTIMPL;
}

HRESULT CreateFake(ObjectCreator, IUnknown** result) {
  *result = nullptr;
  // Returns the planned failure and puts S_OK back in one step, with the result left null.
  if (FAILED(nextCreation)) return std::exchange(nextCreation, S_OK);
  ++creations;
  // The same object is handed out each time, and an earlier test may have left its count at zero.
  // The one reference set here belongs to the caller.
  fakeClassObject.references_ = 1;
  *result = &fakeClassObject;
  return S_OK;
}

constexpr CLSID kFakeClass = {0x0badc0de, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a}};
// Differs from kFakeClass in the last byte alone, so a comparison that stops early would take it
// for the same class.
constexpr CLSID kOtherClass = {0x0badc0de, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0b}};

class ServerModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    creations = 0;
    nextCreation = S_OK;
    ServerModule::Instance().Attach(nullptr, map_);
  }
  // Also runs after a test that has already detached;
  // UnloadReleasesTheClassObjectThenCleansUpMostRecentFirst checks that a second Detach does
  // nothing more.
  void TearDown() override { ServerModule::Instance().Detach(); }

  // The caller owns a reference to the result and has to release it.
  IUnknown* GetClassObject() {
    void* result = nullptr;
    EXPECT_EQ(ServerModule::Instance().GetClassObject(kFakeClass, IID_IUnknown, &result), S_OK);
    return static_cast<IUnknown*>(result);
  }

  // GoogleTest builds a new fixture for each test, so no cached class object carries over from one
  // test to the next.
  ObjectMapEntry map_[1] = {{kFakeClass, 102, &CreateFake, &NoObjects}};
};

TEST_F(ServerModuleTest, MakesTheClassObjectOnceAndKeepsIt) {
  IUnknown* first = GetClassObject();
  IUnknown* second = GetClassObject();
  EXPECT_EQ(first, &fakeClassObject);
  EXPECT_EQ(second, first);
  EXPECT_EQ(creations, 1);
  first->Release();
  second->Release();
  // Both callers have given theirs back, so the one reference left is the cache's.
  EXPECT_EQ(fakeClassObject.references_, 1u);
  EXPECT_EQ(map_[0].classObject.load(), &fakeClassObject);
}

TEST_F(ServerModuleTest, FailedCreationIsReportedAndTriedAgainNextTime) {
  nextCreation = E_OUTOFMEMORY;
  // Starts out non-null, so that the check for null below proves the failing call cleared it.
  void* result = &fakeClassObject;
  EXPECT_EQ(ServerModule::Instance().GetClassObject(kFakeClass, IID_IUnknown, &result), E_OUTOFMEMORY);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(map_[0].classObject.load(), nullptr);

  IUnknown* classObject = GetClassObject();
  EXPECT_EQ(classObject, &fakeClassObject);
  classObject->Release();
}

TEST_F(ServerModuleTest, AnotherClassOrAnInterfaceNotOfferedGivesNull) {
  void* result = &fakeClassObject;
  EXPECT_EQ(ServerModule::Instance().GetClassObject(kOtherClass, IID_IUnknown, &result), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(result, nullptr);
  // A class that isn't in the map must not set off the creation of another one.
  EXPECT_EQ(creations, 0);
  result = &fakeClassObject;
  EXPECT_EQ(ServerModule::Instance().GetClassObject(kFakeClass, IID_IClassFactory, &result), E_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ServerModule::Instance().GetClassObject(kFakeClass, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ServerModuleTest, UnloadReleasesTheClassObjectThenCleansUpMostRecentFirst) {
  // Drops the caller's reference at once. Only the cache's remains, so the release in Detach takes
  // the count to zero and records the event.
  GetClassObject()->Release();
  {
    // Held across both AddCleanup calls and given up at the end of this block, before Detach runs.
    std::lock_guard<std::mutex> guard(ServerModule::Instance().TypeInfoLock());
    ServerModule::Instance().AddCleanup([] { events.push_back("first added"); });
    ServerModule::Instance().AddCleanup([] { events.push_back("second added"); });
  }
  ServerModule::Instance().Detach();
  EXPECT_EQ(events, (std::vector<std::string>{"class object gone", "second added", "first added"}));
  EXPECT_EQ(map_[0].classObject.load(), nullptr);

  // Nothing is left to run a second time.
  events.clear();
  ServerModule::Instance().Detach();
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace torvadex
