/*
 * Loads the built module from its full path and looks up its four exports once, in the
 * constructor. A failed load or lookup leaves null pointers behind, so callers must check Loaded()
 * before they call an export.
 */
#include "tests/module/module_under_test.h"

namespace torvadex::testing {
namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(ExportAddress(module, name));
}

}  // namespace

void* ExportAddress(HMODULE module, const char* nameOrOrdinal) {
  // Goes through a plain function pointer type, since FARPROC is a function pointer and the result
  // is an object pointer.
  return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(GetProcAddress(module, nameOrOrdinal)));
}

ModuleUnderTest::ModuleUnderTest() : module_(LoadLibraryW(File().c_str())) {
  if (!module_) return;
  canUnloadNow_ = Export<NoArguments>(module_.get(), "DllCanUnloadNow");
  getClassObject_ = Export<ClassObjectGetter>(module_.get(), "DllGetClassObject");
  registerServer_ = Export<NoArguments>(module_.get(), "DllRegisterServer");
  unregisterServer_ = Export<NoArguments>(module_.get(), "DllUnregisterServer");
}

std::wstring ModuleUnderTest::File() {
  wchar_t full[MAX_PATH] = {};
  GetFullPathNameW(TORVADEX_MODULE_FILE, MAX_PATH, full, nullptr);
  return full;
}

bool ModuleUnderTest::Loaded() const {
  return module_ && canUnloadNow_ != nullptr && getClassObject_ != nullptr && registerServer_ != nullptr &&
         unregisterServer_ != nullptr;
}

}  // namespace torvadex::testing
