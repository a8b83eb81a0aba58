#pragma once

#include <string_view>

#include "core/pad_object.h"
#include "secret/wiping_allocator.h"

namespace torvadex::host {

// The devices' texts are 8-bit; messages are UTF-8. The host reads the 8 bits as ISO 8859-1, so
// every byte has one character and back: a character beyond U+00FF becomes '?', as the control's
// conversion puts the code page's default character for one its code page lacks.

// utf8 must be valid UTF-8 (the JSON parser has checked it).
WipedString Utf8ToLatin1(std::string_view utf8);
WipedString Latin1ToUtf8(std::string_view latin1);

// The object keeps the messages' UTF-8 as the control keeps its scripts' texts; the devices get
// and give ISO 8859-1. Neither conversion fails.
core::TextCodec Latin1Codec();

}  // namespace torvadex::host
