#pragma once

#include "server/registry.h"
#include "server/registry_script.h"

namespace torvadex {

enum class RegistrarMode { kRegister, kUnregister };

// Applies a parsed registration script to the registry.
//
// Register: each key is opened or created and its values written; a ForceRemove key is first
// deleted with everything below it. When a key can't be created or a value can't be written,
// the block being applied is applied once more in Unregister mode, which takes back what it
// wrote, and the result is false.
//
// Unregister: the script's named values are deleted and its keys deleted innermost first, each
// with whatever else lies below it; NoRemove keys stay, and so does every key named CLSID, which
// the classes of other components share. Keys that don't exist are passed over. The result tells
// whether every deletion went through.
bool ApplyRegistryScript(const RegistryScript& script, Registry& registry, RegistrarMode mode);

}  // namespace torvadex
