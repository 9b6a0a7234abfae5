#include "platform/host/transcript.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/control_chars.h"
#include "platform/console/cp437.h"

namespace platform::host {
namespace {
constexpr std::size_t kFlushBytes = 4096;
constexpr int kWritableWaitMs = 1000;
using base::kBel;
using base::kBs;
using base::kCr;
using base::kDel;
using base::kLf;
}  // namespace

void Transcript::put(char byte) {
  if (failed_) return;
  if (byte >= ' ' && byte < kDel) {
    buffer_.push_back(byte);  // ASCII is its own UTF-8
    if (immediate_ || buffer_.size() >= kFlushBytes) flush();
    return;
  }
  switch (byte) {
    case kBel:
      return;
    case kBs:
    case kLf:
    case kCr:
      buffer_.push_back(byte);
      break;
    default:
      console::appendCp437AsUtf8(buffer_, static_cast<std::uint8_t>(byte));
      break;
  }
  if (immediate_ || byte == kLf || buffer_.size() >= kFlushBytes) flush();
}

void Transcript::flush() {
  std::size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking descriptor: wait a little for the reader.
      pollfd out{fd_, POLLOUT, 0};
      if (poll(&out, 1, kWritableWaitMs) <= 0) failed_ = true;
    } else {
      failed_ = true;  // EPIPE (SIGPIPE is ignored) or another error
    }
  }
  buffer_.clear();
}

}  // namespace platform::host
