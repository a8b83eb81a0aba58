#include "tests/control/control_test_support.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "server/server_module.h"
#include "tests/support/serial_device_proxy.h"

namespace torvadex::testing {

const MethodMember kMethodMembers[8] = {
    {"ReadwebPin", &Ivadex::ReadwebPin},   {"SelBpPort", &Ivadex::SelBpPort},
    {"SendComData", &Ivadex::SendComData}, {"ReadWebMsr", &Ivadex::ReadWebMsr},
    {"WriteWebMsr", &Ivadex::WriteWebMsr}, {"DownMKey", &Ivadex::DownMKey},
    {"Ansi98webGetDesKey", &Ivadex::Ansi98webGetDesKey}, {"ResetPinPad", &Ivadex::ResetPinPad},
};

const TextMember kTextMembers[11] = {
    {"cInput2Data", &Ivadex::get_cInput2Data, &Ivadex::put_cInput2Data},
    {"cInput3Data", &Ivadex::get_cInput3Data, &Ivadex::put_cInput3Data},
    {"cComData", &Ivadex::get_cComData, &Ivadex::put_cComData},
    {"cComPort", &Ivadex::get_cComPort, &Ivadex::put_cComPort},
    {"cMkey", &Ivadex::get_cMkey, &Ivadex::put_cMkey},
    {"cWorkKey", &Ivadex::get_cWorkKey, &Ivadex::put_cWorkKey},
    {"cAccount", &Ivadex::get_cAccount, &Ivadex::put_cAccount},
    {"cEncryPtedPin", &Ivadex::get_cEncryPtedPin, &Ivadex::put_cEncryPtedPin},
    {"cPwdData", &Ivadex::get_cPwdData, &Ivadex::put_cPwdData},
    {"cTrack2Data", &Ivadex::get_cTrack2Data, &Ivadex::put_cTrack2Data},
    {"cTrack3Data", &Ivadex::get_cTrack3Data, &Ivadex::put_cTrack3Data},
};

const NumberMember kNumberMembers[15] = {
    {"iPadTimes", &Ivadex::get_iPadTimes, &Ivadex::put_iPadTimes, 1},
    {"iPwdDataLen", &Ivadex::get_iPwdDataLen, &Ivadex::put_iPwdDataLen, 0},
    {"iEncryptType", &Ivadex::get_iEncryptType, &Ivadex::put_iEncryptType, 0},
    {"iStatus", &Ivadex::get_iStatus, &Ivadex::put_iStatus, 0},
    {"iTimeOut", &Ivadex::get_iTimeOut, &Ivadex::put_iTimeOut, 5},
    {"iBpPort", &Ivadex::get_iBpPort, &Ivadex::put_iBpPort, 1},
    {"iBp_K_1200", &Ivadex::get_iBp_K_1200, &Ivadex::put_iBp_K_1200, 0},
    {"iComPort", &Ivadex::get_iComPort, &Ivadex::put_iComPort, 1},
    {"iTracknum", &Ivadex::get_iTracknum, &Ivadex::put_iTracknum, 0},
    {"iIbmCharacter", &Ivadex::get_iIbmCharacter, &Ivadex::put_iIbmCharacter, 0},
    {"iDesPinLength", &Ivadex::get_iDesPinLength, &Ivadex::put_iDesPinLength, 6},
    {"iDesType", &Ivadex::get_iDesType, &Ivadex::put_iDesType, 1},
    {"iMkeyId", &Ivadex::get_iMkeyId, &Ivadex::put_iMkeyId, 0},
    {"iWkeyId", &Ivadex::get_iWkeyId, &Ivadex::put_iWkeyId, 0},
    {"iBaudRate", &Ivadex::get_iBaudRate, &Ivadex::put_iBaudRate, 9600},
};

UniqueBstr MakeBstr(const std::wstring& text) {
  return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring Characters(BSTR text) { return std::wstring(text, SysStringLen(text)); }

std::wstring ReadText(Ivadex* control, TextGetter get) {
  UniqueBstr text;
  EXPECT_EQ((control->*get)(text.put()), S_OK);
  EXPECT_TRUE(text) << "a get hands out an empty string, not a null one";
  return Characters(text.get());
}

void WriteText(Ivadex* control, TextSetter put, const std::wstring& text) {
  UniqueBstr value = MakeBstr(text);
  EXPECT_EQ((control->*put)(value.get()), S_OK);
}

short ReadNumber(Ivadex* control, NumberGetter get) {
  short value = -12345;
  EXPECT_EQ((control->*get)(&value), S_OK);
  return value;
}

ComPtr<Ivadex> NewControl() { return NewControl(BuildKeyStore()); }

ComPtr<Ivadex> NewControl(const KeyStore& keys) {
  ComPtr<Ivadex> control;
  EXPECT_EQ(PadControl::CreateInstance(nullptr, IID_Ivadex, control.put_void(), MakeSystemSerialDevice, keys), S_OK);
  return control;
}

LONG ModuleLocks() { return ServerModule::Instance().LockCount(); }

size_t BusyHeapBytes() {
  const HANDLE heap = GetProcessHeap();
  size_t busy = 0;
  HeapLock(heap);
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
  }
  HeapUnlock(heap);
  return busy;
}

bool HeapsHold(const void* bytes, size_t size) {
  HANDLE heaps[64];
  const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
  const uint8_t* pattern = static_cast<const uint8_t*>(bytes);
  bool found = false;
  for (DWORD h = 0; h < count && !found; ++h) {
    HeapLock(heaps[h]);
    PROCESS_HEAP_ENTRY entry{};
    while (!found && HeapWalk(heaps[h], &entry)) {
      // Regions and uncommitted ranges describe address space, not blocks.
      if ((entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) != 0) continue;
      const uint8_t* data = static_cast<const uint8_t*>(entry.lpData);
      found = std::search(data, data + entry.cbData, pattern, pattern + size) != data + entry.cbData;
    }
    HeapUnlock(heaps[h]);
  }
  return found;
}

namespace {

// The live fixture's port and its count of devices made.
ScriptedSerialDevice* activePort = nullptr;
int* activeDeviceCount = nullptr;

std::unique_ptr<SerialDevice> LendScriptedPort() {
  ++*activeDeviceCount;
  return std::make_unique<SerialDeviceProxy>(*activePort);
}

}  // namespace

namespace {

// Passes every call through, except that PreAlloc refuses while no requests are left. It is
// registered on first use and stays for the process: revoking it waits for every block it saw.
class AllocationLimit final : public IMallocSpy {
 public:
  static constexpr int kUnlimited = -1;

  void Set(int granted) { left_ = granted; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
      *result = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override {
    int left = left_.load();
    while (left > 0 && !left_.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0 ? 0 : size;
  }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override { return block; }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override { return block; }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** forward, BOOL) override {
    *forward = block;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  std::atomic<int> left_{kUnlimited};
};

AllocationLimit& RegisteredAllocationLimit() {
  static AllocationLimit* limit = [] {
    static AllocationLimit spy;
    EXPECT_EQ(CoRegisterMallocSpy(&spy), S_OK);
    return &spy;
  }();
  return *limit;
}

}  // namespace

FailingTaskAllocator::FailingTaskAllocator(int granted) {
  EXPECT_TRUE(GetEnvironmentVariableW(L"OANOCACHE", nullptr, 0) != 0) << "the string cache would hide the limit";
  RegisteredAllocationLimit().Set(granted);
}

FailingTaskAllocator::~FailingTaskAllocator() { RegisteredAllocationLimit().Set(AllocationLimit::kUnlimited); }

void ScriptedControlTest::SetUp() {
  ASSERT_EQ(activePort, nullptr);
  activeDeviceCount = &devicesMade_;
  activePort = &port_;
  ASSERT_EQ(PadControl::CreateInstance(nullptr, IID_Ivadex, control_.put_void(), LendScriptedPort), S_OK);
}

void ScriptedControlTest::TearDown() {
  control_.reset();
  activeDeviceCount = nullptr;
  activePort = nullptr;
}

void UnloadModuleCaches() { ServerModule::Instance().Detach(); }

PrivateTypeLibrary::PrivateTypeLibrary()
    : keyName_(L"Software\\torvadex-control-tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64())) {
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyName_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, classes_.put(), nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_.get()), ERROR_SUCCESS);
  UnloadModuleCaches();
  EXPECT_EQ(Register(), S_OK);
}

PrivateTypeLibrary::~PrivateTypeLibrary() {
  Unregister();
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  classes_.reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, keyName_.c_str());
}

HRESULT PrivateTypeLibrary::Register() {
  std::wstring path = TORVADEX_TLB_PATH;
  ComPtr<ITypeLib> library;
  const HRESULT loaded = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
  if (FAILED(loaded)) return loaded;
  const HRESULT registered = RegisterTypeLib(library.get(), path.data(), nullptr);
  UnloadModuleCaches();
  return registered;
}

HRESULT PrivateTypeLibrary::Unregister() {
  const HRESULT removed = UnRegisterTypeLib(LIBID_TORVADEXLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
  UnloadModuleCaches();
  return removed;
}

}  // namespace torvadex::testing
