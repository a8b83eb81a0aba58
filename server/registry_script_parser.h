#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "server/registry_script.h"

namespace torvadex {

// A name that "%name%" inside a quoted string stands for, such as MODULE for the module path.
struct ScriptVariable {
  std::string_view name;
  std::string_view value;
};

// Parses a registration script:
//   HKCR { entries }
//   entry := [NoRemove | ForceRemove] name [= s 'text'] [{ entries }]
//          | val name = s 'text'
// Tokens are separated by white space, so a key name may begin with a brace ({GUID}). Keywords
// and variable names are matched without regard to case; within quotes '' is one apostrophe and
// %% one percent sign. Nothing when the text is no valid script, names an unknown variable, or
// nests keys more than 64 deep (the registrar recurses once per level).
std::optional<RegistryScript> ParseRegistryScript(std::string_view text,
                                                  std::span<const ScriptVariable> variables);

}  // namespace torvadex
