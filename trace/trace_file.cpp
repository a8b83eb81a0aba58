#include "trace/trace_file.h"

#include <fstream>
#include <system_error>

namespace torvadex {

void AppendToTraceFile(const std::filesystem::path& file, std::string_view text, uintmax_t limit) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size + text.size() > limit) {
    std::filesystem::path old = file;
    old += ".old";
    std::filesystem::remove(old, error);
    std::filesystem::rename(file, old, error);
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace torvadex
