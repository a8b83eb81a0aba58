// The registration script interpreter on arbitrary text: parsed, then registered into and
// removed from an in-memory registry.
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "server/memory_registry.h"
#include "server/registrar.h"
#include "server/registry_script_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr torvadex::ScriptVariable kVariables[] = {{"MODULE", "C:\\PROGRA~1\\TORVADEX.DLL"}};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<torvadex::RegistryScript> script = torvadex::ParseRegistryScript(text, kVariables);
  if (!script) return 0;
  torvadex::MemoryRegistry registry;
  torvadex::ApplyRegistryScript(*script, registry, torvadex::RegistrarMode::kRegister);
  torvadex::ApplyRegistryScript(*script, registry, torvadex::RegistrarMode::kUnregister);
  return 0;
}
