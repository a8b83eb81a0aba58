#pragma once

#include <ext/stdio_filebuf.h>

#include <istream>
#include <ostream>

namespace torvadex::host {

// Standard input and output carry length-prefixed binary frames: no translation of line ends.
void UseBinaryStandardStreams();

// Standard input and output without buffers of their own: a frame's bytes go straight between
// the descriptor and the host's buffers, which wipe themselves (a stream's own buffer would keep
// the last PIN or key that passed). The input is tied to nothing, so reading never writes.
class UnbufferedStandardStreams {
 public:
  UnbufferedStandardStreams() = default;

  std::istream& In() { return in_; }
  std::ostream& Out() { return out_; }

 private:
  static constexpr int kStandardInput = 0;
  static constexpr int kStandardOutput = 1;
  static constexpr size_t kNoBuffer = 1;  // the file buffer's size for unbuffered

  __gnu_cxx::stdio_filebuf<char> input_{kStandardInput, std::ios::in | std::ios::binary, kNoBuffer};
  __gnu_cxx::stdio_filebuf<char> output_{kStandardOutput, std::ios::out | std::ios::binary, kNoBuffer};
  std::istream in_{&input_};
  std::ostream out_{&output_};
};

}  // namespace torvadex::host
