#include "platform/cpu/interrupts.h"

#include "platform/cpu/vectors.h"

namespace platform::cpu {
namespace {
bool flag = true;
InterruptController* controller = nullptr;
}  // namespace

void setInterruptController(InterruptController* c) {
  controller = c;
}

bool interruptsEnabled() {
  return flag;
}

void disableInterrupts() {
  flag = false;
}

void enableInterrupts() {
  flag = true;
  deliverInterrupts();
}

void deliverInterrupts() {
  while (flag && controller != nullptr && controller->pending()) {
    const std::uint8_t vector = controller->acknowledge();
    // The processor clears the flag on entry; IRET restores it.
    flag = false;
    if (InterruptHandler handler = getVector(vector)) handler();
    flag = true;
  }
}

InterruptGuard::InterruptGuard() : saved_(flag) {
  flag = false;
}

InterruptGuard::~InterruptGuard() {
  if (saved_) enableInterrupts();
}

void resetInterrupts() {
  flag = true;
  controller = nullptr;
}

}  // namespace platform::cpu
