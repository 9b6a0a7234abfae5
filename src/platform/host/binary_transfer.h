#pragma once
// A file transfer on the caller's line sends bytes, not text: while one
// runs, the host lines pass the door's and the caller's bytes without the
// ",utf8" conversion. What the line itself needs stays (telnet framing
// doubles 0xFF either way).

namespace platform::host {

void setBinaryTransfer(bool on);
bool binaryTransfer();

// On for the scope of a transfer, off again on every way out.
class BinaryTransferScope {
 public:
  BinaryTransferScope() { setBinaryTransfer(true); }
  ~BinaryTransferScope() { setBinaryTransfer(false); }
  BinaryTransferScope(const BinaryTransferScope&) = delete;
  BinaryTransferScope& operator=(const BinaryTransferScope&) = delete;
};

}  // namespace platform::host
