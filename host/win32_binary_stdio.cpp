/*
 * Stops the C runtime from translating line ends on standard input and output.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "host/binary_stdio.h"

namespace torvadex::host {

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace torvadex::host
