/*
 * Starts a child with a pty or a socket pair as its line and moves all its traffic by polling. The
 * constructor opens the descriptors, starts the child and closes its own copies of the child's
 * ends. After that, sending, waiting for text and waiting for the exit go through Impl::pumpOnce,
 * which writes queued bytes, reads what has come and passes it to the raw strings and the emulated
 * screens. Strings and screens therefore change only while one of those calls runs. A descriptor
 * of -1 marks a channel as closed or unused, and the waiting loops stop early on it.
 */
#include "support/terminal_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Milliseconds kSendLimit(5000);
// Bounds the reading after the child has ended: a descriptor still held open elsewhere gives no
// EOF, and waitExit has to return all the same.
constexpr Milliseconds kDrainLimit(1000);

struct PtyPair {
  int master = -1;
  int slave = -1;
};

// A pty as a terminal starts: cooked, with echo and line editing.
PtyPair openPty(int rows, int columns) {
  PtyPair p;
  // O_NOCTTY keeps the pty from becoming the test's own controlling terminal, and O_CLOEXEC keeps
  // it out of programs started later.
  p.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0) throw std::runtime_error("posix_openpt failed");
  char name[128];
  if (::grantpt(p.master) < 0 || ::unlockpt(p.master) < 0 ||
      ::ptsname_r(p.master, name, sizeof name) != 0) {
    ::close(p.master);
    throw std::runtime_error("pty set-up failed");
  }
  p.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.slave < 0) {
    ::close(p.master);
    throw std::runtime_error("cannot open pty slave");
  }
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(p.master, TIOCSWINSZ, &ws);
  return p;
}

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// One descriptor on our side: what is read goes to the raw sink and, for a
// terminal, into its screen; what is queued is written when it can be.
struct Channel {
  int fd = -1;
  std::string* sink = nullptr;
  TerminalScreen* screen = nullptr;
  bool answer = false;
  std::function<std::string(const std::string&)> rewrite;
  std::string outgoing;
};

}  // namespace

struct TerminalProgram::Impl {
  std::unique_ptr<TerminalScreen> screen;
  std::unique_ptr<TerminalScreen> local;
  std::string received, localReceived, localOutput, errorOutput;
  Channel line, console, output, error;
  std::optional<ChildProcess> child;

  // These point into this same object, so an Impl must stay where it was built; TerminalProgram
  // holds it by unique_ptr and never moves it.
  Channel* channels[4] = {&line, &console, &output, &error};

  ~Impl() {
    child.reset();  // kills the group first, so nothing writes to a closed end
    for (Channel* c : channels) closeFd(c->fd);
  }

  bool anyOpen() const {
    for (const Channel* c : channels) {
      if (c->fd >= 0) return true;
    }
    return false;
  }

  // One poll round of at most waitMs; true when something happened.
  bool pumpOnce(std::int64_t waitMs) {
    // Room for the four channels and the child's exit descriptor. The latter gets no owner, so its
    // readiness only ends the wait; reaping is left to ChildProcess::poll.
    pollfd fds[5];
    Channel* owners[5] = {};
    nfds_t n = 0;
    for (Channel* c : channels) {
      if (c->fd < 0) continue;
      // POLLOUT is asked for only while bytes are queued. An idle line is nearly always writable,
      // so poll would otherwise return at once and the callers would spin.
      fds[n] = {c->fd, static_cast<short>(POLLIN | (c->outgoing.empty() ? 0 : POLLOUT)), 0};
      owners[n++] = c;
    }
    if (child && !child->status() && child->exitDescriptor() >= 0) {
      fds[n++] = {child->exitDescriptor(), POLLIN, 0};
    }
    if (n == 0) return false;
    // The lower bound matters because poll takes a negative time as "wait for ever". Waits over a
    // minute are made of several rounds by the callers' loops.
    const int ready = ::poll(fds, n, static_cast<int>(std::clamp<std::int64_t>(waitMs, 0, 60'000)));
    if (ready <= 0) return false;
    for (nfds_t i = 0; i < n; ++i) {
      Channel* c = owners[i];
      if (c == nullptr || fds[i].revents == 0 || c->fd < 0) continue;
      if ((fds[i].revents & POLLOUT) && !c->outgoing.empty()) {
        const ssize_t w = ::write(c->fd, c->outgoing.data(), c->outgoing.size());
        if (w > 0) c->outgoing.erase(0, static_cast<std::size_t>(w));
        if (w < 0 && errno != EAGAIN && errno != EINTR) c->outgoing.clear();
      }
      // A hang-up is handled by reading, since bytes may still lie in front of it; the channel
      // closes only when read returns 0 or fails for good.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[16384];
        const ssize_t r = ::read(c->fd, buffer, sizeof buffer);
        if (r > 0) {
          const std::string_view bytes(buffer, static_cast<std::size_t>(r));
          if (c->sink != nullptr) c->sink->append(bytes);
          if (c->screen != nullptr) {
            c->screen->feed(bytes);
            if (c->answer) {
              const std::string replies = c->screen->takeReplies();
              // The replies are only queued here and go out in a later round. An empty batch skips
              // rewrite, so a rewriter that returns junk does not add it after each read.
              c->outgoing += c->rewrite && !replies.empty() ? c->rewrite(replies) : replies;
            }
          }
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
          // EOF, or EIO once a pty's last slave has closed.
          closeFd(c->fd);
          c->outgoing.clear();
        }
      }
    }
    return true;
  }

  // done is tested before the descriptor and the time, so text that came with the last read still
  // counts, and a zero timeout accepts what is already on the screen. source is a reference
  // because pumpOnce may close it during the wait.
  bool waitUntil(const std::function<bool()>& done, Milliseconds timeout, const Channel& source) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
      if (source.fd < 0) return false;  // nothing more can arrive
      const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pumpOnce(left);
    }
    return true;
  }

  // Pumping also reads, so a child blocked on its own output cannot stall the send with both sides
  // waiting on full buffers. New bytes go behind answers already queued. After a timeout the
  // unsent rest stays queued, and a later pump may still write it.
  bool send(Channel& c, std::string_view bytes) {
    if (c.fd < 0) return false;
    c.outgoing.append(bytes);
    const auto deadline = Clock::now() + kSendLimit;
    while (!c.outgoing.empty()) {
      if (c.fd < 0 || Clock::now() >= deadline) return false;
      pumpOnce(10);
    }
    return true;
  }
};

TerminalProgram::TerminalProgram(const std::filesystem::path& program, TerminalOptions options)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.screen = std::make_unique<TerminalScreen>(options.rows, options.columns, options.charset);
  m.line.sink = &m.received;
  m.line.screen = m.screen.get();
  m.line.answer = options.answerQueries;
  m.line.rewrite = options.rewriteAnswers;

  std::vector<int> childEnds;  // our copies of what the child gets, closed after the start
  SpawnOptions spawn;
  spawn.args = options.args;
  spawn.env = options.env;
  spawn.cwd = options.cwd;

  // The caller's line.
  int lineChildEnd = -1;
  if (options.line == LineKind::kPty) {
    // Cooked, as sshd, a getty or a board's pty gives it: making it raw
    // is the program's business.
    const PtyPair p = openPty(options.rows, options.columns);
    m.line.fd = p.master;
    lineChildEnd = p.slave;
  } else {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0) {
      throw std::runtime_error("socketpair failed");
    }
    m.line.fd = sv[0];
    lineChildEnd = sv[1];
  }
  childEnds.push_back(lineChildEnd);

  if (options.lineDescriptor < 0) {
    spawn.descriptors = {{0, lineChildEnd}, {1, lineChildEnd}};
    spawn.controllingTerminal = options.line == LineKind::kPty;
  } else {
    // 1 is the console or the output pipe, 2 is the stderr pipe and 0 may be the console too, so a
    // lower number would ask for two things on one descriptor.
    if (options.lineDescriptor < 3) throw std::invalid_argument("line descriptor below 3");
    spawn.descriptors = {{options.lineDescriptor, lineChildEnd}};
    if (options.localTerminal) {
      // The sysop's terminal starts cooked too.
      const PtyPair p = openPty(options.rows, options.columns);
      m.local =
          std::make_unique<TerminalScreen>(options.rows, options.columns, options.localCharset);
      m.console.fd = p.master;
      m.console.sink = &m.localReceived;
      m.console.screen = m.local.get();
      m.console.answer = true;
      childEnds.push_back(p.slave);
      spawn.descriptors.push_back({0, p.slave});
      spawn.descriptors.push_back({1, p.slave});
      spawn.controllingTerminal = true;
    } else {
      int out[2];
      if (::pipe2(out, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
      m.output.fd = out[0];
      m.output.sink = &m.localOutput;
      childEnds.push_back(out[1]);
      spawn.descriptors.push_back({1, out[1]});
    }
  }
  int err[2];
  if (::pipe2(err, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
  m.error.fd = err[0];
  m.error.sink = &m.errorOutput;
  childEnds.push_back(err[1]);
  spawn.descriptors.push_back({2, err[1]});

  try {
    m.child.emplace(program, spawn);
  } catch (...) {
    for (int& fd : childEnds) closeFd(fd);
    throw;
  }
  // Only the child holds its ends now, so its going is seen as EOF.
  for (int& fd : childEnds) closeFd(fd);
  // pumpOnce offers write the whole queue; on a blocking descriptor a long one could hold the test
  // there past its deadline while nobody reads the child's output.
  for (Channel* c : m.channels) {
    if (c->fd >= 0) setNonBlocking(c->fd);
  }
}

// Defined here because unique_ptr can delete an Impl only where the type is complete.
TerminalProgram::~TerminalProgram() = default;

const TerminalScreen& TerminalProgram::screen() const {
  return *impl_->screen;
}

bool TerminalProgram::waitForText(std::string_view utf8, Milliseconds timeout) {
  const TerminalScreen& s = *impl_->screen;
  return impl_->waitUntil([&] { return s.contains(utf8); }, timeout, impl_->line);
}

bool TerminalProgram::waitFor(const std::function<bool(const TerminalScreen&)>& done,
                              Milliseconds timeout) {
  const TerminalScreen& s = *impl_->screen;
  return impl_->waitUntil([&] { return done(s); }, timeout, impl_->line);
}

bool TerminalProgram::waitForLocalText(std::string_view utf8, Milliseconds timeout) {
  if (!impl_->local) return false;
  const TerminalScreen& s = *impl_->local;
  return impl_->waitUntil([&] { return s.contains(utf8); }, timeout, impl_->console);
}

bool TerminalProgram::sendKeys(std::string_view bytes) {
  return impl_->send(impl_->line, bytes);
}

bool TerminalProgram::sendLocalKeys(std::string_view bytes) {
  return impl_->send(impl_->console, bytes);
}

void TerminalProgram::hangUp() {
  // Once a pty master closes, the kernel hangs up the terminal, with SIGHUP to the session leader
  // if it is the controlling one; a socket pair's far end just reads EOF. What was received before
  // stays in the screen and the raw string.
  impl_->line.outgoing.clear();
  closeFd(impl_->line.fd);
}

ExitStatus TerminalProgram::waitExit(Milliseconds timeout) {
  Impl& m = *impl_;
  const auto deadline = Clock::now() + timeout;
  while (!m.child->poll()) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      m.child->killForTimeout();
      break;
    }
    // Without a descriptor to tell the end, look again every few ms.
    if (!m.pumpOnce(m.child->exitDescriptor() >= 0 ? left : std::min<std::int64_t>(left, 5)) &&
        !m.anyOpen()) {
      // With no channel open and no exit descriptor, pumpOnce has nothing to poll and returns at
      // once; this wait keeps the loop from spinning.
      m.child->waitForExit(Milliseconds(left));
    }
  }
  // The whole group is gone; read what the lines still hold.
  const auto drainEnd = Clock::now() + kDrainLimit;
  while (m.anyOpen() && Clock::now() < drainEnd) m.pumpOnce(20);
  return *m.child->status();
}

void TerminalProgram::pump(Milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !impl_->anyOpen()) return;
    impl_->pumpOnce(left);
  }
}

const std::string& TerminalProgram::received() const {
  return impl_->received;
}
const TerminalScreen* TerminalProgram::localScreen() const {
  return impl_->local.get();
}
const std::string& TerminalProgram::localOutput() const {
  return impl_->localOutput;
}
const std::string& TerminalProgram::errorOutput() const {
  return impl_->errorOutput;
}
ChildProcess& TerminalProgram::process() {
  return *impl_->child;
}

}  // namespace test_support
