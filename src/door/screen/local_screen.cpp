#include "door/screen/local_screen.h"

#include "platform/bios/speaker.h"
#include "platform/console/text_console.h"
#include "platform/hw/clock.h"

namespace door::screen {

namespace {
constexpr std::uint16_t kHighToneHz = 400;
constexpr std::int64_t kHighToneMs = 150;
constexpr std::uint16_t kLowToneHz = 300;
constexpr std::int64_t kLowToneMs = 100;
}  // namespace

void localClearScreen() {
  platform::console::clearWindow();
}

void localBell() {
  // The host has no speaker: the sysop's terminal bell stands in for it,
  // and the tones still take their time.
  platform::bios::ringTerminalBell();
  platform::bios::sound(kHighToneHz);
  platform::hw::sleepMs(kHighToneMs);
  platform::bios::sound(kLowToneHz);
  platform::hw::sleepMs(kLowToneMs);
  platform::bios::noSound();
}

}  // namespace door::screen
