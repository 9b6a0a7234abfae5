#include "platform/host/keyboard_feed.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/bios/keyboard.h"
#include "platform/hw/clock.h"

namespace platform::host {
namespace {
// Bytes per read: a few keys' worth, so that a pipe keeps the rest.
constexpr std::size_t kReadBytes = 16;
}  // namespace

KeyboardFeed::KeyboardFeed(int fd, KeyDecoder::Input input) : fd_(fd), decoder_(input) {}

int KeyboardFeed::descriptor() const {
  if (endOfInput_ || !pending_.empty() || bios::keyBufferFree() == 0) return -1;
  return fd_;
}

short KeyboardFeed::events() const {
  return POLLIN;
}

void KeyboardFeed::onReady(short revents) {
  if ((revents & POLLNVAL) != 0) {
    endOfInput_ = true;
    return;
  }
  std::uint8_t buffer[kReadBytes];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                  hw::monotonicMs());
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input (or the terminal is gone): what is pending counts, and
    // the descriptor is no longer watched.
    decoder_.finish();
    endOfInput_ = true;
  }
}

void KeyboardFeed::afterPoll() {
  decoder_.expire(hw::monotonicMs());
  deliver();
}

int KeyboardFeed::timeoutMs() const {
  // Keys held back for a full buffer go in as soon as there is room.
  if (!pending_.empty() && bios::keyBufferFree() > 0) return 0;
  const auto deadline = decoder_.deadlineMs();
  if (!deadline) return -1;
  const std::int64_t left = *deadline - hw::monotonicMs();
  return left <= 0 ? 0 : static_cast<int>(left);
}

void KeyboardFeed::deliver() {
  for (const DecodedKey& key : decoder_.takeKeys()) pending_.push_back(key);
  while (!pending_.empty() && bios::pushKey(pending_.front().key, pending_.front().shift)) {
    pending_.pop_front();
  }
}

}  // namespace platform::host
