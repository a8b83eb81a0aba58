/*
 * Appends text to the trace file, first making its folder and moving a full file aside. File
 * system errors go into an error code rather than being thrown, and the state of the stream after
 * the write decides whether a problem is reported.
 */
#include "trace/trace_file.h"

#include <atomic>
#include <fstream>
#include <system_error>

#include "trace/trace_problem.h"

namespace torvadex {
namespace {

std::atomic<bool> problemReported{false};

void ReportOnce(const std::filesystem::path& file) {
  // exchange lets exactly one thread see false, even when several fail at once.
  if (problemReported.exchange(true)) return;
  ReportTraceProblem("torvadex: the support trace cannot be written to " + file.string() +
                     " (its folder is missing and cannot be made, or the file cannot be opened); no call is traced");
}

}  // namespace

void AppendToTraceFile(const std::filesystem::path& file, std::string_view text, uintmax_t limit) {
  std::error_code error;
  if (const std::filesystem::path folder = file.parent_path(); !folder.empty()) {
    std::filesystem::create_directories(folder, error);
  }
  const uintmax_t size = std::filesystem::file_size(file, error);
  // An error here, as for a file not yet made, means there is nothing to move. With a limit of
  // 1000, a size of 900 and 100 bytes of text still fit; 101 bytes move the file first.
  if (!error && size + text.size() > limit) {
    std::filesystem::path old = file;
    old += ".old";
    std::filesystem::remove(old, error);
    std::filesystem::rename(file, old, error);
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) ReportOnce(file);
}

}  // namespace torvadex
