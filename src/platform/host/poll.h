#pragma once
// The host poll: one poll() over every host descriptor. It moves bytes
// between host backends and the virtual devices, decodes keys, renders the
// console and delivers interrupts. Every wait of the program happens here,
// so a program waiting for input costs no CPU.

#include <cstdint>
#include <functional>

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
};

void addSource(PollSource* source);
void removeSource(PollSource* source);

// Work run at the end of every round (rendering, interrupt delivery).
using RoundHook = std::function<void()>;
int addRoundHook(RoundHook hook);
void removeRoundHook(int id);

// One round: waits at most timeoutMs for a descriptor (0 = just look),
// serves what is ready, runs the round hooks. With the test clock in use,
// the wait advances the test clock by timeoutMs when nothing was ready.
void pollOnce(int timeoutMs);

// Multitasker idle (INT 15h AX=1000h, INT 2Fh AX=1680h): a short wait in
// the poll so a waiting program gives its time to the host.
inline constexpr int kIdleMs = 20;
void idle();

// Signals that end the program (SIGHUP, SIGTERM) are noted by their handler
// and acted on here, on the main flow, through the exit chain.
void installSignalHandling();

// Test support: forget every source and hook.
void resetPoll();

}  // namespace platform::host
