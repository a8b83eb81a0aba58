#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvadex {

// The registration script as a tree. Every key sits below HKEY_CLASSES_ROOT, the one root key
// the component writes to.
enum class KeyModifier { kNone, kNoRemove, kForceRemove };

struct ScriptValue {
  std::string name;
  std::string data;
};

struct ScriptKey {
  KeyModifier modifier = KeyModifier::kNone;
  std::string name;
  std::optional<std::string> defaultValue;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

// One root block ("HKCR { ... }"): the unit that a failed registration undoes.
struct ScriptBlock {
  std::vector<ScriptKey> keys;
};

struct RegistryScript {
  std::vector<ScriptBlock> blocks;
};

}  // namespace torvadex
