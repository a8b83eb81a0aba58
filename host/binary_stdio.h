#pragma once

namespace torvadex::host {

// Standard input and output carry length-prefixed binary frames: no translation of line ends.
void UseBinaryStandardStreams();

}  // namespace torvadex::host
