#include "door/io/key_input.h"

#include <algorithm>

#include "door/io/bar_text.h"
#include "door/io/caller_port.h"
#include "door/io/exit_codes.h"
#include "door/io/fatal.h"
#include "door/io/idle_warning.h"
#include "door/io/key_folding.h"
#include "door/io/output.h"
#include "door/session/door_session.h"
#include "door/session/time.h"
#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/hw/clock.h"
#include "serial/port.h"
#include "timing/timer.h"

namespace door::io {

bool lastKeyExtended = false;
bool lastKeyRemote = false;

namespace {

SysopKeyHandler sysopKeyHandler = nullptr;

// BIOS keystrokes: the character in the low byte, the scan code in the high.
// A character of 0xE0 with a scan code is a grey cursor key.
constexpr std::uint8_t kExtendedPrefix = 0x00;
constexpr std::uint8_t kGreyKeyPrefix = 0xE0;

bool remote() {
  return !session::session().localMode && callerPort != nullptr;
}

std::int32_t secondsBeforeWarning() {
  const session::DoorSession& s = session::session();
  // Signed: a warning period longer than the limit warns at once.
  return std::int32_t{s.idleLimitSeconds} - std::int32_t{s.idleWarningSeconds};
}

// The longest one wait for a key sleeps when nothing falls due sooner; a
// key, a byte from the caller, a hang-up or a signal end it at once.
constexpr std::int64_t kKeyWaitMs = 1000;
constexpr std::int64_t kMsPerMinute = 60'000;

// Until the inactivity timer runs out, or the next minute while the status
// bar is up (its time shown), whichever comes first.
int msUntilDue(const timing::Timer& idle, const session::DoorSession& s) {
  std::int64_t ms = kKeyWaitMs;
  // The timer runs out on the tick after its expiry.
  const std::int64_t ticksLeft =
      std::int64_t{idle.expiry} + 1 - idle.start - timing::timerElapsed(idle);
  // 1675 ticks take 92 seconds; rounded up, so the wait ends past the tick.
  ms = std::min(ms, std::max<std::int64_t>(1, (ticksLeft * 92'000 + 1674) / 1675));
  if (s.barShown) {
    const std::int64_t intoMinute = platform::hw::localNow().msSinceMidnight() % kMsPerMinute;
    ms = std::min(ms, kMsPerMinute - intoMinute);
  }
  return static_cast<int>(ms);
}

}  // namespace

std::uint8_t readKey() {
  const session::DoorSession& s = session::session();
  std::uint8_t key = 0;
  bool warned = false;
  timing::Timer idle;
  timing::timerStartSeconds(idle, secondsBeforeWarning());
  // The minutes on the bar's time page; forgotten when a sysop key may
  // have drawn the page again, so that its blank field is filled at once.
  std::int16_t shownMinutes = session::timeLeft();
  bool minutesShown = true;
  lastKeyExtended = false;
  lastKeyRemote = true;

  if (s.timeTracking && session::timeLeft() <= 0) fatalToCaller(kExitTimeUp, kTimeUpMessage);

  while (key == 0) {
    if (s.timeTracking && s.barShown && s.barPage == kBarTimePage) {
      const std::int16_t minutes = session::timeLeft();
      if (minutes < 0 || !minutesShown || minutes != shownMinutes) {
        shownMinutes = minutes;
        minutesShown = true;
        showBarMinutes(minutes);
      }
    }

    if (s.carrierCheck && remote() && !serial::portCarrier(callerPort)) {
      fatalLocal(kExitCarrierLost, kCarrierLostMessage);
    } else if (timing::timerExpired(idle)) {
      if (!warned) {
        showIdleWarning();
        timing::timerStartSeconds(idle, s.idleWarningSeconds);
        warned = true;
      } else {
        fatalToCaller(kExitInactivity, kInactivityMessage);
      }
    }

    if (platform::bios::keyWaiting()) {
      key = readLocalKey();
      if (lastKeyExtended) {
        if (sysopKeyHandler != nullptr) key = sysopKeyHandler(key);
        if (key == 0) lastKeyExtended = false;
      }
      if (key != 0) {
        lastKeyRemote = false;
      } else {
        timing::timerStartSeconds(idle, secondsBeforeWarning());
        minutesShown = false;
      }
      warned = false;
    } else if (remote() && serial::portByteReady(callerPort)) {
      // A NUL from the line is no key and does not count as activity.
      key = receiveCallerByte();
    } else {
      // Nothing to read: sleep until something arrives or the next thing
      // falls due, so a door waiting for a key costs no CPU.
      platform::bios::idleWait(msUntilDue(idle, s));
    }
  }
  return key;
}

std::uint8_t readLocalKey() {
  lastKeyExtended = false;
  const std::uint16_t keystroke = platform::bios::readKey();
  const auto character = static_cast<std::uint8_t>(keystroke & 0xFF);
  const auto scanCode = static_cast<std::uint8_t>(keystroke >> 8);
  const bool extended =
      character == kExtendedPrefix || (character == kGreyKeyPrefix && scanCode != 0);
  if (!extended) return character;
  lastKeyExtended = true;
  return foldScanCode(scanCode);
}

std::uint8_t receiveCallerByte() {
  std::uint8_t byte = 0;
  serial::portGetByte(callerPort, byte);
  if (serial::portError != serial::kPortOk) serial::portFlushInput(callerPort);
  return byte;
}

void purgeInput() {
  while (platform::bios::keyWaiting()) readLocalKey();
  if (remote()) serial::portFlushInput(callerPort);
}

void installSysopKeyHandler(SysopKeyHandler handler) {
  sysopKeyHandler = handler;
}

void resetKeyInput() {
  lastKeyExtended = false;
  lastKeyRemote = false;
}

}  // namespace door::io
