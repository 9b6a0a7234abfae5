#pragma once
// The processor's interrupt flag and interrupt delivery.
//
// There are no host threads: an interrupt runs only where the flag goes
// from clear to set (enableInterrupts, an InterruptGuard restoring a set
// flag) and in deliverInterrupts, which the host poll calls every round.
// A handler runs with the flag clear; guards inside it nest.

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

void setInterruptController(InterruptController* controller);

bool interruptsEnabled();
// CLI.
void disableInterrupts();
// STI: delivers whatever is pending.
void enableInterrupts();

// Runs every pending interrupt while the flag is set.
void deliverInterrupts();

// Saves the flag, clears it; the destructor puts the saved value back (and
// so delivers pending interrupts when it was set).
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  bool saved_;
};

// Tests: flag set, no controller.
void resetInterrupts();

}  // namespace platform::cpu
