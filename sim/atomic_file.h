#pragma once

#include <string>
#include <string_view>

namespace torvadex::sim {

// Writes text to path so that a reader polling for the file finds either nothing or all of it:
// the text goes to a staging file beside it that is then renamed. Throws std::system_error.
void WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace torvadex::sim
