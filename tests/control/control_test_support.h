#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>

#include "control/pad_control.h"
#include "tests/support/scripted_serial_device.h"
#include "win/com_ptr.h"
#include "win/unique_bstr.h"
#include "win/unique_handles.h"

namespace torvadex::testing {

using TextGetter = HRESULT (STDMETHODCALLTYPE Ivadex::*)(BSTR*);
using TextSetter = HRESULT (STDMETHODCALLTYPE Ivadex::*)(BSTR);
using NumberGetter = HRESULT (STDMETHODCALLTYPE Ivadex::*)(short*);
using NumberSetter = HRESULT (STDMETHODCALLTYPE Ivadex::*)(short);

struct TextMember {
  const char* name;
  TextGetter get;
  TextSetter put;
};

struct NumberMember {
  const char* name;
  NumberGetter get;
  NumberSetter put;
  short initial;
};

using MethodCall = HRESULT (STDMETHODCALLTYPE Ivadex::*)();

struct MethodMember {
  const char* name;
  MethodCall call;
};

// Every property of Ivadex, each with its accessors, and every method.
extern const TextMember kTextMembers[11];
extern const NumberMember kNumberMembers[15];
extern const MethodMember kMethodMembers[8];

// A new automation string holding exactly these characters (NULs included).
UniqueBstr MakeBstr(const std::wstring& text);

std::wstring Widen(const std::string& ascii);

// The characters of an automation string, all SysStringLen of them.
std::wstring Characters(BSTR text);

// Reads a text property; fails the test when the get does not return S_OK.
std::wstring ReadText(Ivadex* control, TextGetter get);
void WriteText(Ivadex* control, TextSetter put, const std::wstring& text);
short ReadNumber(Ivadex* control, NumberGetter get);

// A control whose methods talk to the system's serial ports, with the build's key store or with
// keys of the test's own (which must outlive it).
ComPtr<Ivadex> NewControl();
ComPtr<Ivadex> NewControl(const KeyStore& keys);

// The module's current lock count.
LONG ModuleLocks();

// Sum of the busy blocks of the process heap, where automation strings live.
size_t BusyHeapBytes();

// Whether any block of any heap of the process, in use or free, still holds these bytes.
bool HeapsHold(const void* bytes, size_t size);

// Makes the COM task allocator, where automation strings come from, refuse requests while it
// lives: after `granted` more requests, every one fails. The program must run with OANOCACHE
// set, or freed strings would be handed out again without asking the allocator.
class FailingTaskAllocator {
 public:
  explicit FailingTaskAllocator(int granted);
  ~FailingTaskAllocator();
  FailingTaskAllocator(const FailingTaskAllocator&) = delete;
  FailingTaskAllocator& operator=(const FailingTaskAllocator&) = delete;
};

// A control whose device objects all talk to one scripted port owned by the test: each method
// call gets a device that forwards to it. One such fixture can be live at a time.
class ScriptedControlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ScriptedSerialDevice port_;
  ComPtr<Ivadex> control_;
  int devicesMade_ = 0;
};

// The type library registered for this process alone: HKEY_CLASSES_ROOT is redirected to a
// private key while the object lives, so tests that register and unregister the library can
// run beside other programs in the same prefix. Dropping the loaded type information (the
// module's clean-up list) is part of both directions, so each change is seen by the next call.
class PrivateTypeLibrary {
 public:
  PrivateTypeLibrary();
  ~PrivateTypeLibrary();
  PrivateTypeLibrary(const PrivateTypeLibrary&) = delete;
  PrivateTypeLibrary& operator=(const PrivateTypeLibrary&) = delete;

  HRESULT Register();
  HRESULT Unregister();

 private:
  UniqueHkey classes_;
  std::wstring keyName_;
};

// Unloads what the module loaded on demand (the type information), as module unload does.
void UnloadModuleCaches();

}  // namespace torvadex::testing
