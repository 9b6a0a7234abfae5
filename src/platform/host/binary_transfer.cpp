/*
 * Holds one process-wide flag, off at start, that callers set and query.
 */
#include "platform/host/binary_transfer.h"

namespace platform::host {

namespace {
bool binary = false;
}

void setBinaryTransfer(bool on) {
  binary = on;
}

bool binaryTransfer() {
  return binary;
}

}  // namespace platform::host
