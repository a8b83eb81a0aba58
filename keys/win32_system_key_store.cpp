#include <windows.h>
#include <sddl.h>
#include <wincrypt.h>

#include <span>
#include <vector>

#include "keys/key_rules.h"
#include "keys/system_key_store.h"
#include "secret/secure_wipe.h"
#include "win/unique_handles.h"

namespace torvadex {
namespace {

constexpr char kKeysKey[] = "SOFTWARE\\Torvadex\\Keys";
// Administrators and SYSTEM may change the keys, users may read them; nothing is inherited from
// the keys above, whose lists an administrator may have widened.
constexpr wchar_t kKeysAccess[] = L"D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KR;;;BU)";
// One store for both bitnesses: a 32-bit program would otherwise see the WOW6432Node copy.
constexpr REGSAM kOneView = KEY_WOW64_64KEY;
// The blob is the machine's: any account of this machine can open it, no other machine can.
constexpr DWORD kProtectFlags = CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN;

using UniqueLocal = UniqueHandle<NullIsEmpty<HLOCAL, &LocalFree>>;

std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string WithError(const std::string& what, DWORD error) { return what + " (error " + std::to_string(error) + ")"; }

void Add(std::string& problems, const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; }

SystemKeyStore::Written Failed(const std::string& what, DWORD error) { return {WithError(what, error), {}}; }
SystemKeyStore::Written Failed(const std::string& what, LSTATUS error) {
  return Failed(what, static_cast<DWORD>(error));
}

// What DPAPI gives back, in memory of its own: a key's bytes, wiped before they are let go.
class DpapiOutput {
 public:
  DpapiOutput() = default;
  ~DpapiOutput() {
    if (blob_.pbData == nullptr) return;
    SecureWipe(blob_.pbData, blob_.cbData);
    LocalFree(blob_.pbData);
  }
  DpapiOutput(const DpapiOutput&) = delete;
  DpapiOutput& operator=(const DpapiOutput&) = delete;

  DATA_BLOB* put() { return &blob_; }
  std::span<const uint8_t> Bytes() const { return {blob_.pbData, blob_.cbData}; }

 private:
  DATA_BLOB blob_{};
};

// The value's key bytes, or why they can't be had.
std::string ReadKey(HKEY store, PadKey key, bool publicTestKeysAllowed, KeySet& keys) {
  const std::wstring name = Widen(PadKeyName(key));
  const std::string named(PadKeyName(key));
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS sized = RegQueryValueExW(store, name.c_str(), nullptr, &type, nullptr, &size);
  if (sized == ERROR_FILE_NOT_FOUND) return {};
  if (sized != ERROR_SUCCESS) return WithError(named + " could not be read", static_cast<DWORD>(sized));
  if (type != REG_BINARY) return named + " is not a REG_BINARY value";
  std::vector<BYTE> blob(size);
  const LSTATUS read = RegQueryValueExW(store, name.c_str(), nullptr, &type, blob.data(), &size);
  if (read != ERROR_SUCCESS) return WithError(named + " could not be read", static_cast<DWORD>(read));
  DATA_BLOB in{size, blob.data()};
  DpapiOutput out;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.put())) {
    return WithError(named + " could not be unprotected: it was not imported on this machine", GetLastError());
  }
  const KeyFault fault = CheckKey(key, out.Bytes(), publicTestKeysAllowed);
  if (fault != KeyFault::kNone) return DescribeKeyFault(key, fault);
  keys.Put(key, out.Bytes());
  return {};
}

// The key's bytes as a blob that only this machine can open.
bool Protect(PadKey key, const uint8_t* bytes, std::vector<BYTE>& protectedBytes) {
  DATA_BLOB in{static_cast<DWORD>(PadKeyLength(key)), const_cast<BYTE*>(bytes)};
  DATA_BLOB out{};
  const std::wstring description = Widen(PadKeyName(key));
  if (!CryptProtectData(&in, description.c_str(), nullptr, nullptr, nullptr, kProtectFlags, &out)) return false;
  const UniqueLocal owned(out.pbData);
  protectedBytes.assign(out.pbData, out.pbData + out.cbData);
  return true;
}

}  // namespace

std::string SystemKeyStore::DefaultLocation() { return kKeysKey; }

SystemKeyStore::SystemKeyStore(std::string location, bool publicTestKeysAllowed)
    : location_(std::move(location)), publicTestKeysAllowed_(publicTestKeysAllowed) {}

std::string SystemKeyStore::Describe() const { return "HKLM\\" + location_; }

std::string SystemKeyStore::Read(KeySet& keys) const {
  UniqueHkey store;
  const LSTATUS opened =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(location_).c_str(), 0, KEY_QUERY_VALUE | kOneView, store.put());
  if (opened == ERROR_FILE_NOT_FOUND) return {};
  if (opened != ERROR_SUCCESS) return WithError(Describe() + " could not be opened", static_cast<DWORD>(opened));
  std::string problems;
  for (const PadKey key : kPadKeys) {
    const std::string problem = ReadKey(store.get(), key, publicTestKeysAllowed_, keys);
    if (!problem.empty()) Add(problems, problem);
  }
  return problems;
}

SystemKeyStore::Written SystemKeyStore::Replace(const KeySet& keys) const {
  // Every key is protected before anything is written, so that a failure leaves the store as it was.
  std::vector<std::vector<BYTE>> blobs(kPadKeys.size());
  for (const PadKey key : kPadKeys) {
    const uint8_t* bytes = keys.Find(key);
    if (bytes != nullptr && !Protect(key, bytes, blobs[static_cast<size_t>(key)])) {
      return Failed(std::string(PadKeyName(key)) + " could not be protected with DPAPI", GetLastError());
    }
  }
  UniqueLocal access;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kKeysAccess, SDDL_REVISION_1, access.put(), nullptr)) {
    return Failed("the access list of the keys could not be made", GetLastError());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, access.get(), FALSE};
  UniqueHkey store;
  const LSTATUS created =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, Widen(location_).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | WRITE_DAC | kOneView, &attributes, store.put(), nullptr);
  if (created == ERROR_ACCESS_DENIED) {
    return {Describe() + " can be written by an administrator alone: run as administrator", {}};
  }
  if (created != ERROR_SUCCESS) return Failed(Describe() + " could not be made", created);
  // A key that was there already gets the list too.
  constexpr SECURITY_INFORMATION kList = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  const LSTATUS secured = RegSetKeySecurity(store.get(), kList, access.get());
  if (secured != ERROR_SUCCESS) return Failed("the access list of " + Describe() + " could not be set", secured);
  for (const PadKey key : kPadKeys) {
    const std::wstring name = Widen(PadKeyName(key));
    const std::vector<BYTE>& blob = blobs[static_cast<size_t>(key)];
    const LSTATUS done =
        keys.Has(key)
            ? RegSetValueExW(store.get(), name.c_str(), 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()))
            : RegDeleteValueW(store.get(), name.c_str());
    if (done != ERROR_SUCCESS && done != ERROR_FILE_NOT_FOUND) {
      return Failed(std::string(PadKeyName(key)) + " could not be written to " + Describe(), done);
    }
  }
  return {};
}

}  // namespace torvadex
