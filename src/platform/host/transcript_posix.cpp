/*
 * Takes the bytes that the header's fast path leaves, and writes the buffer to the descriptor.
 * putOther drops the bell, turns glyphs into UTF-8 and calls flush at the mark, or after each byte
 * in immediate mode. Once a write has failed for good, failed_ stays set and output is discarded.
 */
#include "platform/host/transcript.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/control_chars.h"
#include "platform/console/cp437.h"

namespace platform::host {
namespace {
constexpr int kWritableWaitMs = 1000;
using base::kBel;
using base::kBs;
using base::kCr;
using base::kLf;
}  // namespace

void Transcript::putOther(char byte) {
  if (failed_) {
    // The fast path does not look at failed_ and goes on filling the buffer, so it is emptied
    // here.
    length_ = 0;  // a given-up descriptor takes nothing
    return;
  }
  switch (byte) {
    case kBel:
      return;
    case kBs:
    case kLf:
    case kCr:
      append(&byte, 1);
      break;
    default:
      // Printable ASCII comes here only when length_ has reached room_, which is 0 in immediate
      // mode.
      if (base::isPrintableAscii(static_cast<std::uint8_t>(byte))) {
        append(&byte, 1);
      } else {
        std::string utf8;  // at most four bytes: no allocation
        console::appendCp437AsUtf8(utf8, static_cast<std::uint8_t>(byte));
        append(utf8.data(), utf8.size());
      }
      break;
  }
  if (immediate_ || length_ >= kFlushBytes) flush();
}

void Transcript::append(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && length_ < kCapacity; ++i) buffer_[length_++] = bytes[i];
}

void Transcript::flush() {
  std::size_t done = 0;
  while (!failed_ && done < length_) {
    const ssize_t n = write(fd_, buffer_.data() + done, length_ - done);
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
  // After a failure too, so the unwritten rest is dropped.
  length_ = 0;
}

}  // namespace platform::host
