/*
 * Acts on the sysop's extended local keys by changing the session and its drop data, the status
 * bar, the local screen or what the caller sees. handleSysopKey sorts a key in a fixed order:
 * status bar keys, Shift keys, conference keys, then the other Alt keys. The handlers that change
 * a value store it first, sound a tone, and redraw its field only if the bar shows the page
 * holding it.
 */
#include "door/core/sysop_keys.h"

#include <algorithm>
#include <limits>
#include <random>
#include <string>

#include "base/trace.h"
#include "door/core/bar_pages.h"
#include "door/core/file_prompt.h"
#include "door/core/status_bar.h"
#include "door/core/sysop_chat.h"
#include "door/core/sysop_key_names.h"
#include "door/io/bar_text.h"
#include "door/io/caller_port.h"
#include "door/io/exit_codes.h"
#include "door/io/output.h"
#include "door/screen/cursor.h"
#include "door/screen/local_screen.h"
#include "door/screen/text_format.h"
#include "door/session/door_session.h"
#include "door/session/time.h"
#include "platform/bios/speaker.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"
#include "timing/delay.h"

namespace door::core {
using session::DoorSession;
using session::session;
using session::timeLeft;

namespace {

namespace key = sysop_key;
namespace bios = platform::bios;
namespace console = platform::console;
using io::drawBarText;
using io::kBarRow1;
using io::kBarRow2;
using io::kBarTimePage;

constexpr std::uint8_t kClaimed = 0;

constexpr std::uint16_t kBeepHz = 200;
constexpr std::uint16_t kBeepMs = 5;
constexpr std::uint16_t kSweepLowHz = 2000;
constexpr std::uint16_t kSweepHighHz = 4000;
constexpr std::uint16_t kSweepStepMs = 1;

constexpr int kMaxAccessLevel = 255;
constexpr int kAccessStep = 5;
constexpr int kTimeStep = 5;
constexpr std::uint16_t kAllConferences = 0x1FF;

constexpr int kCountdownFrom = 5;
constexpr std::uint16_t kCountdownStepMs = 200;

// Alt+G: 8..22 characters of codes 33..254.
constexpr int kGarbageMinLength = 8;
constexpr int kGarbageMaxLength = 22;
constexpr int kGarbageLowCode = 33;
constexpr int kGarbageHighCode = 254;

// Both tests are needed: the page number is kept while the bar is hidden, and drawing then would
// land on rows the window has taken back.
bool barOnPage(int page) {
  const DoorSession& s = session();
  return s.barShown && s.barPage == page;
}

void drawFlagMark(bool on, std::uint8_t onColour, int page, int row) {
  const DoorSession& s = session();
  if (!barOnPage(page)) return;
  drawBarText(on ? onColour : s.barTextColour, s.barBackground, io::kBarMarkColumn, row,
              on ? io::kBarMark : io::kBarNoMark);
}

// The host has no speaker: the sysop's terminal bell stands in for a
// beep, as for the bell the door shows, and is kept quiet with it.
void ringForTone() {
  if (!session().quietMode) bios::ringTerminalBell();
}

void toggleVip() {
  DoorSession& s = session();
  s.drop.setVipUser(!s.drop.vipUser());
  drawFlagMark(s.drop.vipUser(), io::kBarVipMarkColour, 1, kBarRow1);
  sysopBeep();
}

// The sweep takes 4000 - 2000 + 1 = 2001 steps of 1 ms, so this key holds up its caller for about
// two seconds. wasOn is read before the change because it sets the direction of the sweep and the
// new mark.
void toggleKill() {
  DoorSession& s = session();
  const bool wasOn = s.drop.killUser();
  s.drop.setKillUser(!wasOn);
  ringForTone();
  // Rising when it goes off, falling when it goes on.
  for (int i = 0; i <= kSweepHighHz - kSweepLowHz; ++i) {
    bios::sound(static_cast<std::uint16_t>(wasOn ? kSweepLowHz + i : kSweepHighHz - i));
    timing::delayMs(kSweepStepMs);
  }
  bios::noSound();
  drawFlagMark(!wasOn, io::kBarAlertMarkColour, kBarTimePage, kBarRow2);
}

// Clamped in int, so the level stops at 0 and 255 instead of wrapping: 253 up 5 gives 255, and 3
// down 5 gives 0. A step cut short is not undone by the opposite one, as 255 down 5 gives 250, not
// 253.
void changeAccess(int step) {
  DoorSession& s = session();
  const int level = std::clamp(int{s.drop.accessLevel()} + step, 0, kMaxAccessLevel);
  s.drop.setAccessLevel(static_cast<std::uint16_t>(level));
  if (barOnPage(kBarTimePage)) {
    drawBarText(s.barHighlightColour, s.barBackground, io::kBarAccessColumn, kBarRow1,
                screen::intToText(level, 3));
  }
  sysopBeep();
}

void changeTime(int minutes) {
  DoorSession& s = session();
  // No bounds but the field's own: a limit never wraps round to its
  // opposite.
  s.timeLimit = static_cast<std::int16_t>(
      std::clamp(int{s.timeLimit} + minutes, int{std::numeric_limits<std::int16_t>::min()},
                 int{std::numeric_limits<std::int16_t>::max()}));
  if (barOnPage(kBarTimePage)) {
    // The limit changes but the bar shows timeLeft(), so that is worked out again here.
    drawBarText(s.barHighlightColour, s.barBackground, io::kBarMinutesColumn, kBarRow2,
                screen::intToText(timeLeft(), 3));
  }
  sysopBeep();
}

void setConferences(std::uint16_t flags) {
  DoorSession& s = session();
  s.drop.setConferenceFlags(flags);
  if (barOnPage(kBarTimePage)) {
    drawBarText(s.barHighlightColour, s.barBackground, io::kBarConferenceColumn, kBarRow2,
                conferenceMarks(flags));
  }
  sysopBeep();
}

// n must be 1..9, which handleSysopKey ensures. Conference 3 flips bit 2 (0x004), so flags 0x005
// become 0x001.
void toggleConference(int n) {
  const std::uint16_t flags = session().drop.conferenceFlags();
  setConferences(static_cast<std::uint16_t>(flags ^ (1u << (n - 1))));
}

// Flags 0x200 become 0, and the next press gives 0x1FF; bits 9..15 cleared this way are not
// brought back.
void toggleAllConferences() {
  const std::uint16_t flags = session().drop.conferenceFlags();
  // Bits 9..15 count too: a board may keep its own conferences there, and
  // "all off" must clear them rather than add the nine.
  setConferences(flags != 0 ? 0 : kAllConferences);
}

// The generator is static, so it is seeded once and later calls go on with its sequence. Starting
// the codes at 33 keeps Esc, CR and blanks out of the noise.
void sendGarbage() {
  static std::minstd_rand generator{std::random_device{}()};
  std::uniform_int_distribution<int> length(kGarbageMinLength, kGarbageMaxLength);
  std::uniform_int_distribution<int> code(kGarbageLowCode, kGarbageHighCode);
  for (int n = length(generator); n > 0; --n) {
    const char c = static_cast<char>(code(generator));
    io::doorWrite(std::string_view(&c, 1));
  }
}

// The keys that act only while Shift is held; false when the key is not one.
bool handleShiftedKey(std::uint8_t k) {
  switch (k) {
    case key::kInsert:
      toggleVip();
      return true;
    case key::kDelete:
      toggleKill();
      return true;
    case key::kHome:
      io::doorWrite("\x07");
      return true;
    case key::kEnd:
      toggleScreenLines();
      return true;
    case key::kPgUp:
      changeAccess(kAccessStep);
      return true;
    case key::kPgDn:
      changeAccess(-kAccessStep);
      return true;
    case key::kUp:
      changeTime(1);
      return true;
    case key::kDown:
      changeTime(-1);
      return true;
    case key::kRight:
      changeTime(kTimeStep);
      return true;
    case key::kLeft:
      changeTime(-kTimeStep);
      return true;
    default:
      return false;
  }
}

}  // namespace

void sysopBeep() {
  ringForTone();
  bios::sound(kBeepHz);
  timing::delayMs(kBeepMs);
  bios::noSound();
}

void toggleScreenLines() {
  DoorSession& s = session();
  if (!bios::egaInformation().present || s.extendedLines) {
    bios::setVideoMode(s.monochrome ? bios::kModeMono80 : bios::kModeColour80);
    s.extendedLines = false;
  } else {
    bios::setVideoMode(bios::kModeColour80);
    // The font must follow the mode, because setting a BIOS text mode loads that mode's standard
    // font again.
    bios::loadFont8x8();
    s.extendedLines = true;
  }
  // The number of rows may have changed and the mode set has cleared the screen, so the window is
  // set anew and the bar, if shown, is drawn again.
  if (s.barShown) {
    console::setWindow(1, 3, console::kColumns, console::screenRows());
    showBarPage(s.barPage);
  } else {
    console::setWindow(1, 1, console::kColumns, console::screenRows());
  }
}

void throwCallerOut() {
  io::clearScreen();
  io::doorWriteLine("\x07");
  io::doorWriteLine("The Sysop Is Throwing You Out The Door!");
  io::doorWriteLine("Standby As Control Returns To The BBS.");
  for (int n = kCountdownFrom; n >= 1; --n) {
    io::doorWrite(std::to_string(n) + " ");
    timing::delayMs(kCountdownStepMs);
  }
  io::doorWrite("Poff!");
  platform::dos::exitProgram(io::kExitSysopQuit);
}

std::uint8_t handleSysopKey(std::uint8_t k) {
  if (base::trace::on(base::trace::Category::kKeys)) {
    base::trace::event(base::trace::Category::kKeys, "sysop %s",
                       sysopKeyName(k, screen::shiftHeld()).c_str());
  }
  // F10 is left out of the range as it hides the bar; F3 is 189 - 187 + 1 = page 3.
  if (k >= key::kF1 && k < key::kF10) {
    showBarPage(k - key::kF1 + 1);
    return kClaimed;
  }
  if (k == key::kF10) {
    removeBar();
    return kClaimed;
  }
  // A key with no Shift action goes on to the tests below, so the Alt keys work with Shift held
  // too. Without Shift, Up and the other keys of that set reach the default and are returned.
  if (screen::shiftHeld() && handleShiftedKey(k)) return kClaimed;
  if (k >= key::kAltF1 && k <= key::kAltF9) {
    toggleConference(k - key::kAltF1 + 1);
    return kClaimed;
  }
  switch (k) {
    case key::kAltF10:
      toggleAllConferences();
      return kClaimed;
    case key::kAltC:
      // The chat reads its keys through the same reader, which calls this function again, so
      // without the test Alt-C would start a chat inside the chat.
      if (!session().chatActive) sysopChat();
      return kClaimed;
    case key::kAltQ:
      throwCallerOut();
    case key::kAltH:
      io::sysopHangUp();
    case key::kAltG:
      sendGarbage();
      return kClaimed;
    case key::kAltT:
      typeFilePrompt();
      return kClaimed;
    case key::kAltZ:
      sendFilePrompt();
      return kClaimed;
    case key::kAltS:
      screen::localClearScreen();
      return kClaimed;
    default:
      return k;
  }
}

}  // namespace door::core
