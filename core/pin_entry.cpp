#include "core/pin_entry.h"

namespace torvadex::core {
namespace {

constexpr int kNoEntryFlow = -1;

}  // namespace

// PinPadPort does not have its entry flows yet (plain entry for modes 0 and 2, session-key entry
// for 1 and 3): until it has, every entry mode fails with nothing sent, like a pad that is not
// there. They are bound here, and nowhere else, once they exist.
int EnterPin(PinPadPort&, const PinEntryRequest&, const char*, std::span<char, kPinAreaSize>) { return kNoEntryFlow; }

}  // namespace torvadex::core
