#pragma once

namespace torvadex::host {

// Whether the port of this name ("COM%d") is there but held by another program (another page's
// host, a terminal program), which is why an open just failed. Asked only after a failed open, to
// tell the page "port busy" rather than a bare failure.
bool PortHeldElsewhere(const char* portName);

}  // namespace torvadex::host
