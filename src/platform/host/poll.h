#pragma once
// The host poll: one poll() over every host descriptor. It moves bytes
// between host backends and the virtual devices, decodes keys, renders the
// console and delivers interrupts. Every wait of the program happens here,
// so a program waiting for input costs no CPU.

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::host {

class PollSource {
 public:
  virtual ~PollSource() = default;
  // Descriptor to watch, or -1 for none this round.
  virtual int descriptor() const = 0;
  // poll() events wanted this round (POLLIN, POLLOUT).
  virtual short events() const = 0;
  // Called with what poll() reported for the descriptor.
  virtual void onReady(short revents) = 0;
  // Called once per round after poll(), whether or not the descriptor was
  // ready (timeouts, deferred work). Default: nothing.
  virtual void afterPoll() {}
  // The longest this round may wait for the source's own deadline (a lone
  // Esc waiting for the rest of a sequence), or -1 for no deadline.
  virtual int timeoutMs() const { return -1; }
};

void addSource(PollSource* source);
void removeSource(PollSource* source);

// Work run at the end of every round (rendering, interrupt delivery).
using RoundHook = std::function<void()>;
int addRoundHook(RoundHook hook);
void removeRoundHook(int id);

// One round: waits at most timeoutMs for a descriptor (0 = just look),
// serves what is ready, runs the round hooks. With the test clock in use,
// the wait advances the test clock by the time it would have slept when
// nothing was ready.
void pollOnce(int timeoutMs);

// Signals that end the program (SIGHUP, SIGTERM, SIGINT) are noted by their
// handler and acted on here, on the main flow, by calling end once with the
// signal's name (the program ends through its exit chain with
// kSignalExitCode); a blocked poll wakes at once. SIGPIPE is ignored, so a closed pipe or socket is an error
// return instead of a silent death.
inline constexpr std::uint8_t kSignalExitCode = 99;
using SignalEnd = void (*)(std::string_view signalName);
void installSignalHandling(SignalEnd end);

// The exit code is settled (the drop file written back, the lines closed):
// from here on a signal neither ends the program again nor changes its
// code, and SIGHUP, which a board may send when it sees the line close,
// is ignored outright.
void settleSignals();

// Test support: forget every source and hook, and any noted signal.
void resetPoll();

}  // namespace platform::host
