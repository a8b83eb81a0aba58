// Prints the registry entries that a registration script writes, one "key<TAB>name<TAB>data" line
// each (name empty for a key's default value), so that an installer package can carry the very
// entries DllRegisterServer writes from the same script. The module's path is given as the text
// the package's installer expands (for the MSI packages, the short path of the installed file).
//   torvadex-registration-rows <script file> <module path text>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "server/memory_registry.h"
#include "server/registrar.h"
#include "server/registry_script_parser.h"

namespace {

constexpr std::string_view kModuleVariable = "MODULE";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: torvadex-registration-rows <script file> <module path text>\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const torvadex::ScriptVariable variables[] = {{kModuleVariable, argv[2]}};
  const std::optional<torvadex::RegistryScript> script = torvadex::ParseRegistryScript(text.str(), variables);
  torvadex::MemoryRegistry registry;
  if (!file || !script || !torvadex::ApplyRegistryScript(*script, registry, torvadex::RegistrarMode::kRegister)) {
    std::cerr << "torvadex-registration-rows: " << argv[1] << " is no registration script that applies\n";
    return 1;
  }
  for (const auto& [key, values] : registry.Snapshot()) {
    for (const auto& [name, data] : values) std::cout << key << '\t' << name << '\t' << data << '\n';
  }
  return 0;
}
