/*
 * Carries a registration script from a module's resources to the system registry: the text is
 * located, parsed with the module path as its one variable, and applied in the requested mode. A
 * stage runs only if the one before it succeeded.
 */
#include "server/registry_resource.h"

#include <optional>
#include <string_view>

#include "server/registry_script_parser.h"
#include "server/win32_registry.h"
#include "win/hresult.h"

namespace torvadex {
namespace {

constexpr wchar_t kRegistryResourceType[] = L"REGISTRY";
constexpr std::string_view kModuleVariable = "MODULE";

// The text is a view into the loaded module, not a copy, so it is usable only while the module
// stays loaded. Its length comes from SizeofResource, as resource data need not end in a zero.
HRESULT ReadResourceText(HMODULE module, WORD resource, std::string_view& text) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resource), kRegistryResourceType);
  if (found == nullptr) return LastErrorResult();
  HGLOBAL loaded = LoadResource(module, found);  // module memory: nothing to free
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return LastErrorResult();
  text = std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found));
  return S_OK;
}

}  // namespace

HRESULT ApplyRegistryResource(HMODULE module, WORD resource, const std::string& modulePath, RegistrarMode mode) {
  std::string_view text;
  TORVADEX_RETURN_IF_FAILED(ReadResourceText(module, resource, text));
  const ScriptVariable variables[] = {{kModuleVariable, modulePath}};
  const std::optional<RegistryScript> script = ParseRegistryScript(text, variables);
  Win32Registry registry;
  if (!script || !ApplyRegistryScript(*script, registry, mode)) return DISP_E_EXCEPTION;
  return S_OK;
}

}  // namespace torvadex
