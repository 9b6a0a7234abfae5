#pragma once
// A file transfer on the caller's line sends bytes, not text: while one
// runs, the host lines pass the door's and the caller's bytes without the
// ",utf8" conversion. What the line itself needs stays (telnet framing
// doubles 0xFF either way). The program switches it for the door's
// transfers.

namespace platform::host {

void setBinaryTransfer(bool on);
bool binaryTransfer();

}  // namespace platform::host
