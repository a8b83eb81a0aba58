// The card reader's status reply on arbitrary bytes from the line.
#include <vector>

#include "cardreader/read_status.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int tries = input.ConsumeIntegralInRange(-1, 3);
  torvadex::testing::ScriptedSerialDevice port;
  torvadex::SerialLink link(port);
  link.Open("COM1", 9600);
  torvadex::fuzzing::RestOfInputArrives(input, port);
  const int result = torvadex::ReadStatus(link, tries);
  torvadex::fuzzing::Require(result == 0 || result == -1);
  return 0;
}
