// The ",auto" line's look at the caller's terminal, before the door's
// first screen: the questions go out with whatever the line still holds,
// the answers are read here (never into the door's input) until they are
// all in or kProbeMs has passed.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/trace.h"
#include "platform/host/line_backend.h"
#include "platform/host/terminal_probe.h"

namespace platform::host {

namespace {

std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr std::size_t kReadPiece = 256;

}  // namespace

std::optional<CallerTerminal> LineBackend::probeCaller() {
  if (utf8_ != Utf8::kAuto || !connected_ || waiting_ || inFd_ < 0 || outFd_ < 0) {
    return std::nullopt;
  }
  const std::int64_t end = steadyMs() + kProbeMs;
  std::string questions;
  if (telnet_ == Telnet::kOn) decoder_.askTerminal(questions);
  // The questions hold no 0xFF, so telnet framing leaves them as they are.
  questions += TerminalProbe::questions();
  output_ += questions;
  writeSome();

  TerminalProbe probe;
  const auto settled = [&] {
    const TelnetTerminal& t = decoder_.terminal();
    return probe.complete() && (telnet_ == Telnet::kOff || (t.typeSettled && t.sizeSettled));
  };
  while (connected_ && !settled()) {
    const std::int64_t left = end - steadyMs();
    if (left <= 0) break;
    // What the line could not hand over at once goes as the kernel takes it.
    pollfd p[2] = {{inFd_, POLLIN, 0}, {outFd_, output_.empty() ? short{0} : short{POLLOUT}, 0}};
    const nfds_t count = outFd_ == inFd_ ? 1 : 2;
    if (outFd_ == inFd_ && !output_.empty()) p[0].events |= POLLOUT;
    if (poll(p, count, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!output_.empty()) writeSome();
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::uint8_t buffer[kReadPiece];
    const ssize_t n = read(inFd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      disconnect("the caller's side ended while its terminal was asked");
      break;
    }
    if (n < 0) continue;
    std::span<const std::uint8_t> got(buffer, static_cast<std::size_t>(n));
    if (base::trace::on(base::trace::Category::kLine)) {
      traceBytes("in (terminal's answer)", got.data(), got.size(), got.size());
    }
    std::string data, replies;
    if (telnet_ == Telnet::kOn) {
      decoder_.feed(got, data, replies);
      output_ += replies;
      if (!replies.empty()) writeSome();
      got = {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
    }
    probe.feed(got);
  }

  CallerTerminal found;
  found.utf8 = probe.charset() == CallerCharset::kUtf8;
  utf8_ = found.utf8 ? Utf8::kOn : Utf8::kOff;
  const TelnetTerminal& told = decoder_.terminal();
  if (told.columns > 0 && told.rows > 0) {
    found.columns = told.columns;
    found.rows = told.rows;
  } else {
    found.columns = probe.columns();
    found.rows = probe.rows();
  }
  // Answers a slow link brings after the wait are the probe's too.
  lateAnswers_.expect(probe.reportsMissing());
  lateAnswersUntilMs_ = steadyMs() + kLateAnswerMs;
  if (connected_) {
    output_ += probe.cleanup();  // before anything of the door's
    writeSome();
    noteOutputLevel();
  }
  std::string how = probe.answered() ? "" : ", no answer";
  found.description =
      describeCaller(probe.charset(), found.columns, found.rows, probe.cterm(), told.type) + how;
  return found;
}

std::span<const std::uint8_t> LineBackend::dropLateAnswers(std::span<const std::uint8_t> got,
                                                           std::string& kept) {
  if (steadyMs() >= lateAnswersUntilMs_) lateAnswers_.stop(kept);
  lateAnswers_.feed(got, kept);
  return {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()};
}

}  // namespace platform::host
