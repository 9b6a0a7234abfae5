#include "door/io/key_input.h"

#include "door/core/door_session.h"
#include "door/core/time.h"
#include "door/io/caller_port.h"
#include "door/io/exit_codes.h"
#include "door/io/fatal.h"
#include "door/io/idle_warning.h"
#include "door/io/key_folding.h"
#include "door/io/output.h"
#include "door/screen/text_format.h"
#include "platform/bios/keyboard.h"
#include "platform/console/text_console.h"
#include "serial/port.h"
#include "serial/util/timer.h"

namespace door::io {

bool lastKeyExtended = false;
bool lastKeyRemote = false;

namespace {

SysopKeyHandler sysopKeyHandler = nullptr;

// Column and row of the minutes field on page 2 of the status bar.
constexpr int kMinutesColumn = 23;
constexpr int kMinutesRow = 2;
constexpr std::uint8_t kTimePage = 2;

// BIOS keystrokes: the character in the low byte, the scan code in the high.
// A character of 0xE0 with a scan code is a grey cursor key.
constexpr std::uint8_t kExtendedPrefix = 0x00;
constexpr std::uint8_t kGreyKeyPrefix = 0xE0;

bool remote() {
  return !core::session().localMode && callerPort != nullptr;
}

std::int32_t secondsBeforeWarning() {
  const core::DoorSession& s = core::session();
  // Signed: a warning period longer than the limit warns at once.
  return std::int32_t{s.idleLimitSeconds} - std::int32_t{s.idleWarningSeconds};
}

// The minutes field of the bar, written straight into the bar's row so the
// cursor, the attribute and the window stay as they are. The colour rule is
// the bar's own: a colour of 16 or more is its low nibble blinking.
void showMinutesLeft(std::int16_t minutes) {
  const core::DoorSession& s = core::session();
  const std::uint8_t foreground =
      s.barHighlightColour >= 16 ? static_cast<std::uint8_t>((s.barHighlightColour & 0x0F) | 0x80)
                                 : s.barHighlightColour;
  const auto attribute = static_cast<std::uint8_t>(foreground | (s.barBackground & 0x07) << 4);
  const base::Text digits = screen::intToText(minutes, 3);
  platform::console::Row row = platform::console::readRow(kMinutesRow);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t column = kMinutesColumn - 1 + i;
    if (column >= row.size()) break;
    row[column] = {static_cast<std::uint8_t>(digits[i]), attribute};
  }
  platform::console::writeRow(kMinutesRow, row);
}

}  // namespace

std::uint8_t readKey() {
  const core::DoorSession& s = core::session();
  std::uint8_t key = 0;
  bool warned = false;
  serial::util::Timer idle;
  serial::util::timerStartSeconds(idle, secondsBeforeWarning());
  std::int16_t shownMinutes = core::timeLeft();
  lastKeyExtended = false;
  lastKeyRemote = true;

  if (s.timeTracking && core::timeLeft() <= 0) fatalToCaller(kExitTimeUp, kTimeUpMessage);

  while (key == 0) {
    if (s.timeTracking && s.barShown && s.barPage == kTimePage) {
      const std::int16_t minutes = core::timeLeft();
      if (minutes < 0 || minutes != shownMinutes) {
        shownMinutes = minutes;
        showMinutesLeft(minutes);
      }
    }

    if (s.carrierCheck && remote() && !serial::portCarrier(callerPort)) {
      fatalLocal(kExitCarrierLost, kCarrierLostMessage);
    } else if (serial::util::timerExpired(idle)) {
      if (!warned) {
        showIdleWarning();
        serial::util::timerStartSeconds(idle, s.idleWarningSeconds);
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
        serial::util::timerStartSeconds(idle, secondsBeforeWarning());
      }
      warned = false;
    } else if (remote() && serial::portByteReady(callerPort)) {
      // A NUL from the line is no key and does not count as activity.
      key = receiveCallerByte();
    } else {
      // Nothing to read: the time goes to the host instead of a busy
      // loop, so a door waiting for a key costs no CPU.
      yieldTimeSlice();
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
