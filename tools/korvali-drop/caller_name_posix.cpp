#include "korvali-drop/caller_name.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace korvali_drop {
namespace {

using Clock = std::chrono::steady_clock;

// How long a telnet client has to say whether it tells its USER.
constexpr std::chrono::milliseconds kNegotiationWait(1500);
// A CR's LF (or NUL) that follows: taken here so it does not reach the door.
constexpr int kCrFollowerMs = 200;

bool sendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Waits for input up to ms; true when there is some (or the line ended).
bool readable(int ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

std::optional<std::string> askCallerName(int answerSeconds) {
  CallerNameQuery query;
  if (!sendAll(query.start())) return std::nullopt;
  const Clock::time_point negotiationEnd = Clock::now() + kNegotiationWait;
  Clock::time_point answerEnd = negotiationEnd + std::chrono::seconds(answerSeconds);
  while (!query.done()) {
    const Clock::time_point end = query.waitingForClient() ? negotiationEnd : answerEnd;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !readable(static_cast<int>(left.count()))) {
      if (!query.waitingForClient()) return std::nullopt;  // no answer
      if (!sendAll(query.giveUpWaiting())) return std::nullopt;
      answerEnd = Clock::now() + std::chrono::seconds(answerSeconds);
      continue;
    }
    // One byte at a time: what follows the name belongs to the door.
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // hung up
    const bool wasWaiting = query.waitingForClient();
    if (!sendAll(query.feed(byte))) return std::nullopt;
    if (wasWaiting && !query.waitingForClient()) {
      answerEnd = Clock::now() + std::chrono::seconds(answerSeconds);
    }
  }
  if (query.afterCr() && readable(kCrFollowerMs)) {
    unsigned char next = 0;
    if (::recv(STDIN_FILENO, &next, 1, MSG_PEEK) == 1 && (next == '\n' || next == 0)) {
      (void)::read(STDIN_FILENO, &next, 1);
    }
  }
  return query.name();
}

}  // namespace korvali_drop
