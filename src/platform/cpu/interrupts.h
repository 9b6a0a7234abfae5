#pragma once
// The processor's interrupt flag and interrupt delivery.
//
// There are no host threads: an interrupt runs only where the flag goes
// from clear to set (enableInterrupts, an InterruptGuard restoring a set
// flag) and in deliverInterrupts, which the host poll calls every round.
// A handler runs with the flag clear; guards inside it nest.
//
// The controller drives the processor's INTR input (setInterruptRequest)
// whenever its output may have risen, so a guard that ends with nothing
// requested costs a test of one flag. INTR may stay up after the request
// has gone (an input that fell): delivery asks the controller before it
// acknowledges, and lowers INTR when nothing is pending.

#include <cstdint>

namespace platform::cpu {

// What the processor asks when it may take an interrupt: the 8259 pair.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  // An unmasked request is waiting and may interrupt now.
  virtual bool pending() const = 0;
  // The INTA cycle: marks the request in service and returns its vector.
  virtual std::uint8_t acknowledge() = 0;
};

namespace detail {
struct Processor {
  bool flag = true;
  bool request = false;  // INTR: the controller may have something pending
  InterruptController* controller = nullptr;
};
inline Processor processor;
void deliverPending();
}  // namespace detail

void setInterruptController(InterruptController* controller);
// The controller's output; it goes high when pending() may have become
// true.
inline void setInterruptRequest(bool level) {
  detail::processor.request = level;
}

inline bool interruptsEnabled() {
  return detail::processor.flag;
}
// CLI.
inline void disableInterrupts() {
  detail::processor.flag = false;
}
// STI: delivers whatever is pending.
inline void enableInterrupts() {
  detail::processor.flag = true;
  if (detail::processor.request) detail::deliverPending();
}

// Runs every pending interrupt while the flag is set.
void deliverInterrupts();

// Saves the flag, clears it; the destructor puts the saved value back (and
// so delivers pending interrupts when it was set).
class InterruptGuard {
 public:
  InterruptGuard() : saved_(detail::processor.flag) { detail::processor.flag = false; }
  ~InterruptGuard() {
    if (saved_) enableInterrupts();
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  bool saved_;
};

// Tests: flag set, no controller.
void resetInterrupts();

}  // namespace platform::cpu
