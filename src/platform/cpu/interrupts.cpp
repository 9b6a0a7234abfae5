#include "platform/cpu/interrupts.h"

#include "platform/cpu/vectors.h"

namespace platform::cpu {

namespace detail {

void deliverPending() {
  Processor& cpu = processor;
  while (cpu.flag && cpu.request) {
    // INTR may be a hint that outlived the request (a controller input
    // fell): nothing to take, and the next guard tests one flag again.
    if (cpu.controller == nullptr || !cpu.controller->pending()) {
      cpu.request = false;
      return;
    }
    const std::uint8_t vector = cpu.controller->acknowledge();
    // The processor clears the flag on entry; IRET restores it.
    cpu.flag = false;
    if (InterruptHandler handler = getVector(vector)) handler();
    cpu.flag = true;
  }
}

}  // namespace detail

void setInterruptController(InterruptController* c) {
  detail::processor.controller = c;
  detail::processor.request = c != nullptr && c->pending();
}

void deliverInterrupts() {
  // The round's delivery asks the controller itself: a controller that
  // lost track of its output still gets served here.
  detail::Processor& cpu = detail::processor;
  if (cpu.controller != nullptr) cpu.request = cpu.controller->pending();
  detail::deliverPending();
}

void resetInterrupts() {
  detail::processor = detail::Processor{};
}

}  // namespace platform::cpu
