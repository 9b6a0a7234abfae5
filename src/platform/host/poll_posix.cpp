#include "platform/host/poll.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include "platform/hw/clock.h"

namespace platform::host {
namespace {

// Written only by the signal handler (and cleared on the main flow).
volatile std::sig_atomic_t pendingSignal = 0;
// The write end of the self-pipe, read by the handler.
volatile int wakeWriteFd = -1;

// The lists one round works on, kept from round to round so that an idle
// loop does not allocate; one set per nesting level, since a source or the
// exit chain may poll again from inside a round.
struct RoundBuffers {
  std::vector<pollfd> fds;
  std::vector<PollSource*> watched;
  std::vector<PollSource*> all;
  std::vector<int> hookIds;
};

struct PollState {
  std::vector<PollSource*> sources;
  std::map<int, RoundHook> hooks;
  int nextHookId = 1;
  int wakeReadFd = -1;
  bool exiting = false;
  SignalEnd signalEnd = nullptr;
  std::vector<std::unique_ptr<RoundBuffers>> buffers;
  std::size_t depth = 0;
};

PollState& state() {
  static PollState s;
  return s;
}

extern "C" void noteSignal(int signalNumber) {
  const int savedErrno = errno;
  pendingSignal = signalNumber;
  const int fd = wakeWriteFd;
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing more to do.
    [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void drainWakePipe(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

bool registered(const PollSource* source) {
  const auto& sources = state().sources;
  return std::find(sources.begin(), sources.end(), source) != sources.end();
}

void actOnSignal() {
  const int signalNumber = pendingSignal;
  if (signalNumber == 0) return;
  pendingSignal = 0;
  PollState& s = state();
  // The exit chain may poll again (draining the caller's output); a second
  // signal during it must not start the chain over.
  if (s.exiting) return;
  s.exiting = true;
  const char* name = signalNumber == SIGHUP    ? "SIGHUP"
                     : signalNumber == SIGTERM ? "SIGTERM"
                                               : "SIGINT";
  if (s.signalEnd != nullptr) s.signalEnd(name);
}

// Lends the round buffers of the current nesting level.
class RoundBuffersLease {
 public:
  explicit RoundBuffersLease(PollState& s) : state_(s) {
    if (s.buffers.size() <= s.depth) s.buffers.push_back(std::make_unique<RoundBuffers>());
    buffers_ = s.buffers[s.depth++].get();
    buffers_->fds.clear();
    buffers_->watched.clear();
    buffers_->all.clear();
    buffers_->hookIds.clear();
  }
  ~RoundBuffersLease() { --state_.depth; }
  RoundBuffersLease(const RoundBuffersLease&) = delete;
  RoundBuffersLease& operator=(const RoundBuffersLease&) = delete;
  RoundBuffers& operator*() const { return *buffers_; }

 private:
  PollState& state_;
  RoundBuffers* buffers_;
};

}  // namespace

void addSource(PollSource* source) {
  if (source != nullptr && !registered(source)) state().sources.push_back(source);
}

void removeSource(PollSource* source) {
  auto& sources = state().sources;
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

int addRoundHook(RoundHook hook) {
  PollState& s = state();
  const int id = s.nextHookId++;
  s.hooks.emplace(id, std::move(hook));
  return id;
}

void removeRoundHook(int id) {
  state().hooks.erase(id);
}

void pollOnce(int timeoutMs) {
  PollState& s = state();
  int waitMs = std::max(timeoutMs, 0);
  for (const PollSource* source : s.sources) {
    const int deadline = source->timeoutMs();
    if (deadline >= 0) waitMs = std::min(waitMs, deadline);
  }

  const RoundBuffersLease lease(s);
  RoundBuffers& round = *lease;
  std::vector<pollfd>& fds = round.fds;
  std::vector<PollSource*>& watched = round.watched;
  if (s.wakeReadFd >= 0) fds.push_back(pollfd{s.wakeReadFd, POLLIN, 0});
  for (PollSource* source : s.sources) {
    const int fd = source->descriptor();
    if (fd < 0) continue;
    fds.push_back(pollfd{fd, source->events(), 0});
    watched.push_back(source);
  }

  const bool testClock = hw::testClockInUse();
  int ready = poll(fds.data(), fds.size(), testClock ? 0 : waitMs);
  if (ready < 0) ready = 0;  // EINTR: a signal, noted by its handler

  const std::size_t first = s.wakeReadFd >= 0 ? 1 : 0;
  if (first == 1 && (fds[0].revents & POLLIN) != 0) {
    drainWakePipe(s.wakeReadFd);
    --ready;
  }
  actOnSignal();
  if (testClock && ready <= 0) hw::advanceTestClock(waitMs);

  for (std::size_t i = first; i < fds.size(); ++i) {
    PollSource* source = watched[i - first];
    if (fds[i].revents != 0 && registered(source)) source->onReady(fds[i].revents);
  }
  round.all.assign(s.sources.begin(), s.sources.end());
  for (PollSource* source : round.all) {
    if (registered(source)) source->afterPoll();
  }
  for (const auto& [id, hook] : s.hooks) round.hookIds.push_back(id);
  for (int id : round.hookIds) {
    const auto it = s.hooks.find(id);
    if (it == s.hooks.end()) continue;
    const RoundHook hook = it->second;  // the hook may remove itself
    hook();
  }
}

void installSignalHandling(SignalEnd end) {
  PollState& s = state();
  s.signalEnd = end;
  if (s.wakeReadFd < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      s.wakeReadFd = fds[0];
      wakeWriteFd = fds[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGHUP, SIGTERM, SIGINT}) sigaction(signalNumber, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void settleSignals() {
  PollState& s = state();
  s.exiting = true;
  pendingSignal = 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, nullptr);
}

void resetPoll() {
  PollState& s = state();
  s.sources.clear();
  s.hooks.clear();
  s.exiting = false;
  pendingSignal = 0;
  if (s.wakeReadFd >= 0) drainWakePipe(s.wakeReadFd);
}

}  // namespace platform::host
