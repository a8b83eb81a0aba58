#include "control/type_info_cache.h"

#include <atomic>
#include <cwchar>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "base/ascii_case.h"
#include "server/server_module.h"
#include "torvadex_h.h"
#include "win/hresult.h"

namespace torvadex {
namespace {

constexpr WORD kLibraryMajor = 1;
constexpr WORD kLibraryMinor = 0;
// GetRefTypeOfImplType's index for the interface half of a dual interface.
constexpr UINT kDualInterfaceView = static_cast<UINT>(-1);

// Published once loaded; owned by the module's clean-up list from then on.
std::atomic<TypeInfoCache*> loadedCache{nullptr};

// A block that ITypeInfo lends out (attributes, a function description), handed back when the
// holder goes.
template <typename Block, void (STDMETHODCALLTYPE ITypeInfo::*HandBack)(Block*)>
class LentBlock {
 public:
  explicit LentBlock(ITypeInfo* info) : info_(info) {}
  ~LentBlock() {
    if (block_ != nullptr) (info_->*HandBack)(block_);
  }
  LentBlock(const LentBlock&) = delete;
  LentBlock& operator=(const LentBlock&) = delete;
  Block** put() { return &block_; }
  const Block* operator->() const { return block_; }
  const Block& operator*() const { return *block_; }

 private:
  ITypeInfo* info_;
  Block* block_ = nullptr;
};

using TypeAttr = LentBlock<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using FuncDesc = LentBlock<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;

}  // namespace

HRESULT TypeInfoCache::Acquire(LCID lcid, const TypeInfoCache** cache) {
  *cache = loadedCache.load(std::memory_order_acquire);
  if (*cache != nullptr) return S_OK;

  ServerModule& module = ServerModule::Instance();
  std::lock_guard<std::mutex> guard(module.TypeInfoLock());
  *cache = loadedCache.load(std::memory_order_acquire);
  if (*cache != nullptr) return S_OK;

  std::unique_ptr<TypeInfoCache> fresh;
  try {
    fresh = std::make_unique<TypeInfoCache>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  TORVADEX_RETURN_IF_FAILED(Load(lcid, *fresh));
  try {
    module.AddCleanup([] { std::unique_ptr<TypeInfoCache> unloaded(loadedCache.exchange(nullptr)); });
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *cache = fresh.get();
  loadedCache.store(fresh.release(), std::memory_order_release);
  return S_OK;
}

HRESULT TypeInfoCache::Load(LCID lcid, TypeInfoCache& cache) {
  ComPtr<ITypeLib> library;
  TORVADEX_RETURN_IF_FAILED(LoadRegTypeLib(LIBID_TORVADEXLib, kLibraryMajor, kLibraryMinor, lcid, library.put()));
  ComPtr<ITypeInfo> info;
  TORVADEX_RETURN_IF_FAILED(library->GetTypeInfoOfGuid(IID_Ivadex, info.put()));
  ComPtr<ITypeInfo2> extended;
  if (SUCCEEDED(info->QueryInterface(IID_ITypeInfo2, extended.put_void()))) {
    cache.typeInfo_ = ComPtr<ITypeInfo>(extended.release());
  } else {
    cache.typeInfo_ = std::move(info);
  }
  return cache.LoadMembers();
}

namespace {

// The dispatch view of a dual interface also lists the seven IUnknown and IDispatch functions;
// the names worth caching are the members of Ivadex itself, which its interface view describes.
HRESULT InterfaceView(ITypeInfo* info, ComPtr<ITypeInfo>& view) {
  TypeAttr attr(info);
  TORVADEX_RETURN_IF_FAILED(info->GetTypeAttr(attr.put()));
  if (attr->typekind != TKIND_DISPATCH || (attr->wTypeFlags & TYPEFLAG_FDUAL) == 0) {
    info->AddRef();
    view = ComPtr<ITypeInfo>(info);
    return S_OK;
  }
  HREFTYPE interfaceType = 0;
  TORVADEX_RETURN_IF_FAILED(info->GetRefTypeOfImplType(kDualInterfaceView, &interfaceType));
  return info->GetRefTypeInfo(interfaceType, view.put());
}

}  // namespace

HRESULT TypeInfoCache::LoadMembers() {
  ComPtr<ITypeInfo> members;
  TORVADEX_RETURN_IF_FAILED(InterfaceView(typeInfo_.get(), members));
  TypeAttr attr(members.get());
  TORVADEX_RETURN_IF_FAILED(members->GetTypeAttr(attr.put()));
  try {
    entries_.reserve(attr->cFuncs);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (UINT index = 0; index < attr->cFuncs; ++index) {
    FuncDesc desc(members.get());
    TORVADEX_RETURN_IF_FAILED(members->GetFuncDesc(index, desc.put()));
    Entry entry{UniqueBstr(), 0, desc->memid};
    TORVADEX_RETURN_IF_FAILED(members->GetDocumentation(entry.id, entry.name.put(), nullptr, nullptr, nullptr));
    entry.length = entry.name.length();
    TORVADEX_RETURN_IF_FAILED(properties_.Describe(*desc, std::wstring_view(entry.name.get(), entry.length)));
    entries_.push_back(std::move(entry));
  }
  return S_OK;
}

bool TypeInfoCache::FindCached(const OLECHAR* name, DISPID* id) const {
  const size_t length = std::wcslen(name);
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    // Script engines pass a name as the page spells it; the member names are ASCII and no two
    // of them differ only in case, so folding ASCII letters finds the one the type information would.
    if (entry->length == length &&
        EqualsIgnoringCase(std::wstring_view(entry->name.get(), length), std::wstring_view(name, length))) {
      *id = entry->id;
      return true;
    }
  }
  return false;
}

HRESULT TypeInfoCache::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
  if (count > 0 && (names == nullptr || ids == nullptr)) return E_POINTER;
  for (UINT i = 0; i < count; ++i) {
    if (names[i] == nullptr) return E_POINTER;
    if (FindCached(names[i], &ids[i])) continue;
    TORVADEX_RETURN_IF_FAILED(typeInfo_->GetIDsOfNames(&names[i], 1, &ids[i]));
  }
  return S_OK;
}

}  // namespace torvadex
