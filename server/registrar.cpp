/*
 * Walks the key trees of a parsed script and writes them to, or removes them from, a Registry.
 * Registration goes top down and stops at the first failure; the failing block alone is then
 * unregistered, and blocks applied before it stay. Removal goes bottom up, carries on after a
 * failure and remembers only that one occurred.
 */
#include "server/registrar.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"

namespace torvadex {
namespace {

constexpr char kPathSeparator = '\\';
constexpr std::string_view kSharedClassesKey = "CLSID";
const std::string DEFAULT_VALUE;

// Top-level keys have an empty parent and so get no leading separator; below them, CLSID and
// {GUID} give CLSID\{GUID}.
std::string Join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + kPathSeparator + name;
}

bool RegisterKey(const ScriptKey& key, const std::string& parent, Registry& registry) {
  const std::string path = Join(parent, key.name);
  // The old tree has to go before CreateKey, or its values and subkeys would live on in the new
  // key.
  if (key.modifier == KeyModifier::kForceRemove && !registry.DeleteTree(path)) return false;
  if (!registry.CreateKey(path)) return false;
  if (key.defaultValue && !registry.SetString(path, DEFAULT_VALUE, *key.defaultValue)) return false;
  for (const ScriptValue& value : key.values) {
    if (!registry.SetString(path, value.name, value.data)) return false;
  }
  for (const ScriptKey& subkey : key.subkeys) {
    if (!RegisterKey(subkey, path, registry)) return false;
  }
  return true;
}

bool UnregisterKey(const ScriptKey& key, const std::string& parent, Registry& registry) {
  const std::string path = Join(parent, key.name);
  if (!registry.KeyExists(path)) return true;
  bool complete = true;
  // The call stands to the left of && so that an earlier failure can't short-circuit the remaining
  // deletions.
  for (const ScriptKey& subkey : key.subkeys) complete = UnregisterKey(subkey, path, registry) && complete;
  for (const ScriptValue& value : key.values) complete = registry.DeleteValue(path, value.name) && complete;
  // A kept key has still lost the script's named values above, and its subkeys have been through
  // the same removal.
  const bool kept = key.modifier == KeyModifier::kNoRemove || EqualsIgnoringCase(key.name, kSharedClassesKey);
  if (!kept) complete = registry.DeleteTree(path) && complete;
  return complete;
}

bool UnregisterKeys(const std::vector<ScriptKey>& keys, Registry& registry) {
  bool complete = true;
  for (const ScriptKey& key : keys) complete = UnregisterKey(key, {}, registry) && complete;
  return complete;
}

bool RegisterKeys(const std::vector<ScriptKey>& keys, Registry& registry) {
  for (const ScriptKey& key : keys) {
    if (!RegisterKey(key, {}, registry)) return false;
  }
  return true;
}

}  // namespace

bool ApplyRegistryScript(const RegistryScript& script, Registry& registry, RegistrarMode mode) {
  bool complete = true;
  for (const ScriptBlock& block : script.blocks) {
    if (mode == RegistrarMode::kUnregister) {
      complete = UnregisterKeys(block.keys, registry) && complete;
    } else if (!RegisterKeys(block.keys, registry)) {
      UnregisterKeys(block.keys, registry);
      return false;
    }
  }
  return complete;
}

}  // namespace torvadex
