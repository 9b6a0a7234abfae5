// A socket line during a file transfer. A receiver that finds an error asks
// the sender to go back, and what the kernel already holds cannot be taken
// back: the receiver reads past all of it before the answer comes, and
// gives up when that is too much (a socket's send buffer grows to hundreds
// of kilobytes on its own). So while a transfer runs the socket's buffer is
// held small; a tty's and a pty's are small already.

#include <sys/socket.h>

#include "platform/host/binary_transfer.h"
#include "platform/host/line_backend.h"

namespace platform::host {

namespace {

// The kernel doubles it for its own bookkeeping: about 8 KB of data.
constexpr int kTransferSendBuffer = 4096;

}  // namespace

void LineBackend::followTransfer() {
  const bool on = binaryTransfer() && kind_ == LineKind::kSocket && connected_ && outFd_ >= 0;
  if (on == transferQueue_) return;
  transferQueue_ = on;
  if (on) {
    socklen_t length = sizeof savedSendBuffer_;
    if (getsockopt(outFd_, SOL_SOCKET, SO_SNDBUF, &savedSendBuffer_, &length) != 0) {
      savedSendBuffer_ = 0;
    }
    setsockopt(outFd_, SOL_SOCKET, SO_SNDBUF, &kTransferSendBuffer, sizeof kTransferSendBuffer);
  } else if (savedSendBuffer_ > 0 && outFd_ >= 0) {
    // The size it had grown to, asked for as the kernel counts a request.
    const int size = savedSendBuffer_ / 2;
    setsockopt(outFd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
}

}  // namespace platform::host
