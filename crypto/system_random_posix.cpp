#include <sys/random.h>

#include <cerrno>

#include "crypto/random_source.h"

namespace torvadex {
namespace {

class PosixRandom final : public RandomSource {
 public:
  bool Fill(uint8_t* bytes, size_t count) override {
    // getrandom may return fewer bytes than asked (above 256 at a time) or be interrupted.
    while (count > 0) {
      const ssize_t got = getrandom(bytes, count, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes += got;
      count -= static_cast<size_t>(got);
    }
    return true;
  }
};

}  // namespace

RandomSource& SystemRandom() {
  static PosixRandom source;
  return source;
}

}  // namespace torvadex
