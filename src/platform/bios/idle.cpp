/*
 * Passes every wait to the installed service, whatever its length, and otherwise sleeps only for a
 * positive time.
 */
#include "platform/bios/idle.h"

#include "platform/hw/clock.h"

namespace platform::bios {
namespace {

IdleService service = nullptr;

}  // namespace

void installIdleService(IdleService idle) {
  service = idle;
}

void idleWait(int maxMs) {
  if (service != nullptr) {
    service(maxMs);
  } else if (maxMs > 0) {
    hw::sleepMs(maxMs);
  }
}

}  // namespace platform::bios
