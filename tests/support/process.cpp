/*
 * Starts child processes for the tests and collects their output and exit status. The constructor
 * prepares all strings, forks, and waits on a report pipe until the child has either executed the
 * program or sent back its errno. The child leads a session and process group of its own, so
 * signals go to the negative process id and reach what it started too. Ending is noticed without
 * reaping, the group is killed, and only then is the child reaped and its status stored; a stored
 * status makes later calls return early. runProgram adds pipes and a poll loop with a deadline on
 * top.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Descriptors the child may ask for must lie below the scratch range used
// to shuffle them into place.
constexpr int kScratchFd = 512;

// Starts from the test's own environment and applies the changes in order, so a later change to
// the same name wins. NAME=value sets a variable, a bare NAME removes it.
std::vector<std::string> mergedEnvironment(const Environment& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry;
  }
  for (const std::string& change : changes) {
    const auto eq = change.find('=');
    if (eq == std::string::npos) {
      vars.erase(change);
    } else {
      vars[change.substr(0, eq)] = change;
    }
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (auto& [name, entry] : vars) out.push_back(std::move(entry));
  return out;
}

// The result points into the given strings, which must stay alive and unchanged until exec. The
// closing null is what execve needs to find the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void ignoreSigpipe() {
  // Writing to a child that has gone must give EPIPE here, not end the test.
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// The child side between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const char* program, char** argv, char** envp, const char* cwd,
                              const std::vector<std::pair<int, int>>& descriptors,
                              bool controllingTerminal, int reportFd) {
  // The report pipe must not sit on a number the mappings are about to
  // take.
  const int moved = ::fcntl(reportFd, F_DUPFD_CLOEXEC, kScratchFd + 64);
  if (moved >= 0) reportFd = moved;
  // Sends errno as raw bytes to the waiting constructor.
  auto fail = [reportFd]() {
    const int e = errno;
    ssize_t ignored = ::write(reportFd, &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  };
  ::setsid();
  // A blocked signal mask and ignored signals would survive exec, so both are put back for the
  // program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);

  // Move every source out of the way first, so one mapping cannot clobber
  // the source of another.
  int scratch[64];
  const std::size_t n = std::min<std::size_t>(descriptors.size(), 64);
  for (std::size_t i = 0; i < n; ++i) {
    scratch[i] = ::fcntl(descriptors[i].second, F_DUPFD_CLOEXEC, kScratchFd);
    if (scratch[i] < 0) fail();
  }
  // Everything inherited from the test goes at exec; the mapped ones are
  // made without the flag.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  bool mapped[3] = {false, false, false};
  for (std::size_t i = 0; i < n; ++i) {
    const int target = descriptors[i].first;
    // Targets lie below 512 and scratch numbers do not, so the two differ. That matters because
    // dup2 clears the close-on-exec flag only when it makes a new descriptor.
    if (::dup2(scratch[i], target) < 0) fail();
    if (target < 3) mapped[target] = true;
  }
  // A standard descriptor that was not mapped gets /dev/null, so the program does not share the
  // test's own.
  for (int fd = 0; fd < 3; ++fd) {
    if (mapped[fd]) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) fail();
    if (null != fd) {
      if (::dup2(null, fd) < 0) fail();
      ::close(null);
    }
  }
  // This needs a session leader and the terminal already on descriptor 0, so it comes after setsid
  // and the mappings.
  if (controllingTerminal && ::ioctl(0, TIOCSCTTY, 0) < 0) fail();
  // As the directory changes before exec, a relative program path is looked up from cwd.
  if (cwd != nullptr && ::chdir(cwd) < 0) fail();
  ::execve(program, argv, envp);
  // Reached only if execve failed, as it does not return otherwise.
  fail();
  ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const SpawnOptions& options) {
  ignoreSigpipe();
  for (const auto& [target, source] : options.descriptors) {
    if (target < 0 || target >= kScratchFd || source < 0) {
      throw std::invalid_argument("descriptor out of range");
    }
  }
  if (options.descriptors.size() > 64) throw std::invalid_argument("too many descriptors");

  // Everything that allocates memory is done before the fork, since the child may not do so
  // safely.
  std::string path = program.string();
  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envStrings = mergedEnvironment(options.env);
  std::vector<char*> argv = pointers(argStrings);
  std::vector<char*> envp = pointers(envStrings);
  const std::string cwd = options.cwd.string();

  // Both ends close on exec. A successful start therefore shows as end of file, a failed one as an
  // errno value. By then the child has also called setsid, so its group can be signalled.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    becomeChild(path.c_str(), argv.data(), envp.data(), cwd.empty() ? nullptr : cwd.c_str(),
                options.descriptors, options.controllingTerminal, report[1]);
  }
  // The parent's copy of the write end has to be closed next, or the read would never see the end
  // of the pipe.
  pid_ = pid;
  ::close(report[1]);
  int childErrno = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &childErrno, sizeof childErrno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    int ignored;
    ::waitpid(pid_, &ignored, 0);
    // Nothing is left to kill or wait for once the failed child has been reaped.
    pid_ = -1;
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(childErrno));
  }
  // -1 on kernels without it: waits look every few ms instead.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) kill();
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ChildProcess::reap(bool timedOut) {
  // The child is a zombie or dead by now; its group id stays valid until
  // it is reaped, so whatever it left running goes first.
  ::kill(-pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  // The flag is stored beside the real ending, so a killed child shows both SIGKILL and timedOut.
  s.timedOut = timedOut;
  status_ = s;
}

bool ChildProcess::poll() {
  if (status_) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child as a zombie, so its id is still its own when reap signals the group.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    return false;
  }
  // With WNOHANG a child that is still running gives success and leaves this field at 0.
  if (info.si_pid == 0) return false;
  reap(false);
  return true;
}

// The status is looked at before the clock, so a child that has already ended is not counted as
// timed out even with a timeout of 0.
ExitStatus ChildProcess::wait(Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!poll()) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(-pid_, SIGKILL);
      reap(true);
      break;
    }
    waitForExit(Milliseconds(left));
  }
  return *status_;
}

void ChildProcess::waitForExit(Milliseconds atMost) const {
  // The cap keeps the value within an int. A longer wait is simply resumed by the caller's loop.
  const int ms = static_cast<int>(std::min<std::int64_t>(atMost.count(), 1'000'000));
  if (pidfd_ >= 0) {
    // A process descriptor becomes readable when the process ends, so this returns early.
    pollfd p{pidfd_, POLLIN, 0};
    ::poll(&p, 1, ms);
  } else {
    ::usleep(static_cast<useconds_t>(std::min(ms, 5)) * 1000);
  }
}

void ChildProcess::kill() {
  if (status_ || pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  reap(false);
}

void ChildProcess::killForTimeout() {
  if (status_ || pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  reap(true);
}

ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const Environment& env, const std::filesystem::path& cwd,
                         std::string_view stdinBytes, Milliseconds timeout, StdinEnd stdinEnd) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
  if (::pipe2(out, O_CLOEXEC) < 0 || ::pipe2(err, O_CLOEXEC) < 0) {
    throw std::runtime_error("pipe failed");
  }
  SpawnOptions options;
  options.args = args;
  options.env = env;
  options.cwd = cwd;
  // Each pair is the number in the child, then the descriptor here.
  options.descriptors = {{0, in[0]}, {1, out[1]}, {2, err[1]}};
  std::optional<ChildProcess> child;
  try {
    child.emplace(program, options);
  } catch (...) {
    // The caller never gets these descriptors, so all six are closed before the exception goes on.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    throw;
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Writing must not block, or a child stuck on its own full output pipe would stop both sides.
  int stdinFd = in[1];
  ::fcntl(stdinFd, F_SETFL, O_NONBLOCK);

  ProgramResult result;
  std::size_t written = 0;
  int outFd = out[0], errFd = err[0];
  auto closeFd = [](int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  };
  // The loop touches stdin only while bytes remain, so empty input has to be closed here for the
  // child to see its end.
  if (stdinBytes.empty() && stdinEnd == StdinEnd::kCloseAfterBytes) closeFd(stdinFd);

  const auto deadline = Clock::now() + timeout;
  std::optional<Clock::time_point> drainUntil;
  while (outFd >= 0 || errFd >= 0) {
    if (!drainUntil && child->poll()) {
      // Everything that could write to the pipes is gone now; what they
      // hold is read to the end, with a bound in case something escaped.
      closeFd(stdinFd);
      drainUntil = Clock::now() + Milliseconds(2000);
    }
    const auto now = Clock::now();
    if (!drainUntil && now >= deadline) {
      // The child is killed and reaped, but the loop goes on so that output already in the pipes
      // is kept.
      child->killForTimeout();
      closeFd(stdinFd);
      drainUntil = now + Milliseconds(2000);
    }
    if (drainUntil && now >= *drainUntil) break;

    pollfd fds[4];
    nfds_t count = 0;
    int stdinSlot = -1, outSlot = -1, errSlot = -1;
    // Once all bytes are written stdin is no longer polled; a writable pipe would wake the loop
    // again and again.
    if (stdinFd >= 0 && written < stdinBytes.size()) {
      stdinSlot = static_cast<int>(count);
      fds[count++] = {stdinFd, POLLOUT, 0};
    }
    if (outFd >= 0) {
      outSlot = static_cast<int>(count);
      fds[count++] = {outFd, POLLIN, 0};
    }
    if (errFd >= 0) {
      errSlot = static_cast<int>(count);
      fds[count++] = {errFd, POLLIN, 0};
    }
    if (!drainUntil && child->exitDescriptor() >= 0)
      fds[count++] = {child->exitDescriptor(), POLLIN, 0};
    const auto until = drainUntil ? *drainUntil : deadline;
    // The cast drops fractions of a millisecond. Adding 1 keeps the last fraction from becoming a
    // run of polls with no wait.
    auto waitMs = std::chrono::duration_cast<Milliseconds>(until - now).count() + 1;
    // Without a process descriptor the exit does not wake poll, so it is looked for every 5 ms.
    if (!drainUntil && child->exitDescriptor() < 0) waitMs = std::min<std::int64_t>(waitMs, 5);
    if (::poll(fds, count, static_cast<int>(std::min<std::int64_t>(waitMs, 1'000'000))) < 0 &&
        errno != EINTR) {
      break;
    }
    // An error on the pipe counts too. If the reader has gone, the write fails with EPIPE and the
    // rest of the input is given up.
    if (stdinSlot >= 0 && fds[stdinSlot].revents != 0) {
      const ssize_t n = ::write(stdinFd, stdinBytes.data() + written, stdinBytes.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = stdinBytes.size();  // reader gone
      if (written == stdinBytes.size() && stdinEnd == StdinEnd::kCloseAfterBytes) closeFd(stdinFd);
    }
    // The descriptors are passed as pointers so that closing one sets the outer variable to -1,
    // which is what ends the loop.
    for (auto [slot, fd, sink] :
         {std::tuple{outSlot, &outFd, &result.out}, std::tuple{errSlot, &errFd, &result.err}}) {
      if (slot < 0 || fds[slot].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(*fd, buffer, sizeof buffer);
      if (n > 0) {
        sink->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closeFd(*fd);
      }
    }
  }
  closeFd(stdinFd);
  closeFd(outFd);
  closeFd(errFd);
  if (!child->status()) child->kill();
  result.status = *child->status();
  return result;
}

}  // namespace test_support
