#pragma once

namespace torvadex {

// Whether the port of this name ("COM%d") is there but held by another program (another page's
// host, a terminal program), which is why an open just failed. Asked only after a failed open, to
// tell "held by another program" from "no such port".
bool PortHeldElsewhere(const char* portName);

}  // namespace torvadex
