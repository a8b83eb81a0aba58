// The byte and text codecs: every form gives the bytes back from the text it made, and text of
// any kind decodes without a byte written past its area.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pinpad/nibble_codec.h"

using torvadex::fuzzing::Require;

namespace {

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int form = input.ConsumeIntegral<int>();
  const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 256));
  const int count = static_cast<int>(bytes.size());

  std::vector<char> text(2 * bytes.size());
  torvadex::BytesToText(text.data(), bytes.data(), count, form);
  std::vector<uint8_t> back(bytes.size());
  Require(torvadex::TextToBytes(back.data(), text.data(), 2 * count, form) == 1);
  Require(back == bytes);

  const std::string other = input.ConsumeBytesAsString(input.remaining_bytes());
  const int characters = static_cast<int>(other.size());
  std::vector<uint8_t> decoded(other.size() / 2);
  const int valid = torvadex::TextToBytes(decoded.data(), other.data(), characters, form);
  const bool hexadecimal = form != torvadex::kRawNibbleForm && form != torvadex::kNibbleCharacterForm;
  if (!hexadecimal) {
    Require(valid == 1);
  } else {
    bool allDigits = true;
    for (size_t i = 0; i < decoded.size() * 2; ++i) allDigits = allDigits && IsUpperHexDigit(other[i]);
    Require(valid == (allDigits ? 1 : 0));
  }
  return 0;
}
