/*
 * Checks what each sysop key does to the drop record, the time limit, the status bar, the speaker
 * and the caller's line. Most tests set the Shift state and hand a key code straight to
 * handleSysopKey, then read the shared session, the console cells or the recorded tones. The last
 * test goes through io::readKey instead, which passes console keys to the installed handler. Keys
 * that end the call run inside exitCodeOf, which yields the exit code.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/core/status_bar.h"
#include "door/core/sysop_keys.h"
#include "door/io/caller_port.h"
#include "door/io/door_fixture.h"
#include "door/io/exit_codes.h"
#include "door/io/key_input.h"
#include "door/session/door_session.h"
#include "door/session/time.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/speaker.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"
#include "serial/port.h"

namespace door::core {
using session::DropRecord;
using session::session;
using session::takeStartTime;

namespace {

namespace console = platform::console;
namespace bios = platform::bios;
namespace key = sysop_key;

constexpr std::uint8_t kNoShift = 0;
constexpr std::uint8_t kLeftShift = bios::kLeftShift;
constexpr std::uint8_t kRightShift = bios::kRightShift;

std::string rowText(int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text += static_cast<char>(console::cellAt(column, row).character);
  }
  return text;
}

class SysopKeys : public io::testing::DoorTest {
 protected:
  // The door's start-up puts the keys behind the key reader.
  void SetUp() override { io::installSysopKeyHandler(handleSysopKey); }
  void TearDown() override { io::installSysopKeyHandler(nullptr); }

  // The key as the reader hands it over, with the Shift byte as it is.
  std::uint8_t press(std::uint8_t k, std::uint8_t shift = kNoShift) {
    // The handler takes Shift from the keyboard state, not from the key code, so it is set on each
    // press; otherwise the previous press's Shift would still count.
    bios::setShiftState(shift);
    return handleSysopKey(k);
  }
};

// Alt+C, Alt+Q and Alt+H are absent from the table because the first would start a chat and the
// other two end the call. The bare numbers for F4, F10 and Alt-A are scan codes plus 128, for
// example 62 + 128 = 190 for F4.
TEST_F(SysopKeys, KeyTableClaimsItsKeysAndShiftEntriesOnlyWithShift) {
  const struct {
    std::uint8_t key;
    std::uint8_t shift;
    bool claimed;
  } cases[] = {
      {key::kF1, kNoShift, true},
      {196, kNoShift, true},    // F10
      {190, kLeftShift, true},  // F4 with Shift too
      {key::kInsert, kLeftShift, true},
      {key::kInsert, kNoShift, false},
      {key::kDelete, kRightShift, true},
      {key::kDelete, kNoShift, false},
      {key::kHome, kLeftShift, true},
      {key::kHome, kNoShift, false},
      {key::kEnd, kLeftShift, true},
      {key::kEnd, kNoShift, false},
      {key::kPgUp, kLeftShift, true},
      {key::kPgUp, kNoShift, false},
      {key::kPgDn, kRightShift, true},
      {key::kPgDn, bios::kCtrl, false},
      {key::kUp, kLeftShift, true},
      {key::kUp, kNoShift, false},
      {key::kDown, kLeftShift, true},
      {key::kDown, bios::kAlt, false},
      {key::kLeft, kLeftShift, true},
      {key::kLeft, kNoShift, false},
      {key::kRight, kLeftShift, true},
      {key::kRight, kNoShift, false},
      {key::kAltF1, kNoShift, true},
      {key::kAltF9, kNoShift, true},
      {key::kAltF10, kNoShift, true},
      {key::kAltG, kNoShift, true},
      {key::kAltS, kNoShift, true},
      {212, kNoShift, false},    // Shift-F1
      {139, kLeftShift, false},  // F11
      {158, kNoShift, false},    // Alt-A
      {143, kNoShift, false},    // Shift-Tab
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.key} << " shift " << int{c.shift});
    // A claimed key comes back as 0; an unclaimed one comes back unchanged, so the door can still
    // read it.
    EXPECT_EQ(press(c.key, c.shift), c.claimed ? 0 : c.key);
  }
}

// One press moves the level by 5 and the result is then limited to 0 to 255: 3 - 5 gives 0, 253 +
// 5 gives 255. The record's field is wider than a byte, so 300 can be stored, and 300 - 5 = 295
// still ends at 255.
TEST_F(SysopKeys, AccessLevelStaysWithinAByteAndShowsOnPageTwo) {
  const struct {
    int from;
    std::uint8_t k;
    int to;
  } cases[] = {
      {3, key::kPgDn, 0}, {253, key::kPgUp, 255}, {100, key::kPgUp, 105}, {300, key::kPgDn, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    session().drop.setAccessLevel(static_cast<std::uint16_t>(c.from));
    press(c.k, kLeftShift);
    EXPECT_EQ(session().drop.accessLevel(), c.to);
  }
  // The loop leaves the level at 255, so one step down from there shows 250.
  press(key::kF1 + 1);
  press(key::kPgDn, kLeftShift);
  EXPECT_EQ(rowText(1, 23, 25), "250");
  EXPECT_EQ(console::cellAt(23, 1).attribute, 0x1F);
  EXPECT_EQ(bios::recordedTones().back(), (bios::Tone{200, 5}));
}

TEST_F(SysopKeys, TimeKeysMoveTheLimitAndTheMinutesField) {
  session().timeTracking = true;
  session().timeLimit = 30;
  // The start time is taken afresh so that no minutes have been used yet; only then does the
  // minutes field show the same number as the limit.
  takeStartTime();
  const struct {
    std::uint8_t k;
    int limit;
    const char* shown;
  } steps[] = {{key::kUp, 31, " 31"},
               {key::kRight, 36, " 36"},
               {key::kLeft, 31, " 31"},
               {key::kDown, 30, " 30"}};
  press(key::kF1 + 1);
  for (const auto& step : steps) {
    press(step.k, kLeftShift);
    EXPECT_EQ(session().timeLimit, step.limit);
    EXPECT_EQ(rowText(2, 23, 25), step.shown);
  }
  // 32767 is the largest signed 16-bit value, so adding 5 has to leave it alone.
  session().timeLimit = 32767;
  press(key::kRight, kLeftShift);
  EXPECT_EQ(session().timeLimit, 32767);  // no wrap to a negative limit
}

TEST_F(SysopKeys, TimeTakenBelowZeroEndsTheCallAtTheNextKeyWait) {
  session().timeTracking = true;
  session().timeLimit = 0;
  takeStartTime();
  // The key press itself returns normally with the limit at 0 - 1 = -1. The call ends only when
  // the key reader next checks the time, which is why readKey and not press runs inside
  // exitCodeOf.
  press(key::kDown, kLeftShift);
  EXPECT_EQ(session().timeLimit, -1);
  EXPECT_EQ(exitCodeOf([] { io::readKey(); }), io::kExitTimeUp);
}

TEST_F(SysopKeys, ConferenceKeysToggleBitsAndAllOrNone) {
  DropRecord& d = session().drop;
  d.setConferenceFlags(0b10001);  // 1 and 5
  // With some flag set the key clears them all; with none set it sets all nine, and 511 is nine
  // one bits.
  press(key::kAltF10);
  EXPECT_EQ(d.conferenceFlags(), 0);
  press(key::kAltF10);
  EXPECT_EQ(d.conferenceFlags(), 511);
  press(key::kAltF1 + 2);  // Alt+F3
  EXPECT_EQ(d.conferenceFlags(), 511 & ~0b100);
  press(key::kF1 + 1);
  // Alt+F3 was switched off above, so this press sets its bit again and the row shows nine filled
  // squares. Alt+F9 then empties the last one, leaving 0xFF.
  press(key::kAltF1 + 2);
  EXPECT_EQ(rowText(2, 7, 15), std::string(9, '\xfe'));
  press(key::kAltF1 + 8);  // Alt+F9
  EXPECT_EQ(rowText(2, 7, 15), std::string(8, '\xfe') + '\xfa');
  // With the bar removed the flag changes and nothing is drawn.
  press(key::kF10);
  press(key::kAltF1);
  EXPECT_EQ(d.conferenceFlags(), 0xFF - 1);
  EXPECT_EQ(rowText(2, 1, 80), std::string(80, ' '));
  // Only bits the keys never show (conferences past 9): still "some set".
  d.setConferenceFlags(0xFE00);
  press(key::kAltF10);
  EXPECT_EQ(d.conferenceFlags(), 0);
}

TEST_F(SysopKeys, VipToggleDrawsItsMarkOnlyOnPageOne) {
  press(key::kF1 + 2);  // page 3
  press(key::kInsert, kLeftShift);
  EXPECT_TRUE(session().drop.vipUser());
  // The flag has changed, but page 3 has no place for the mark. It appears once page 1 is drawn,
  // since drawing a page reads the flag again.
  EXPECT_NE(console::cellAt(78, 1).character, 0x04);
  press(key::kF1);
  EXPECT_EQ(console::cellAt(78, 1).character, 0x04);
  press(key::kInsert, kLeftShift);
  EXPECT_FALSE(session().drop.vipUser());
  EXPECT_EQ(console::cellAt(78, 1).character, ' ');
  // Removing the mark also restores the plain bar colour, so no blinking cell stays behind.
  EXPECT_EQ(console::cellAt(78, 1).attribute, 0x17);
}

TEST_F(SysopKeys, KillToggleSweepsDownWhenItGoesOnAndUpWhenOff) {
  press(key::kF1 + 1);
  press(key::kDelete, kLeftShift);
  EXPECT_TRUE(session().drop.killUser());
  EXPECT_EQ(console::cellAt(78, 2).character, 0x04);
  EXPECT_EQ(console::cellAt(78, 2).attribute, 0x9C);
  const auto& on = bios::recordedTones();
  // The sweep moves one step per tone with both ends included: 4000 - 2000 + 1 = 2001 tones.
  ASSERT_EQ(on.size(), 2001u);
  EXPECT_EQ(on.front(), (bios::Tone{4000, 1}));
  EXPECT_EQ(on.back(), (bios::Tone{2000, 1}));
  EXPECT_FALSE(bios::toneRunning());
  // Without emptying the record, front() below would still be the first tone of the first sweep.
  bios::clearRecordedTones();
  press(key::kDelete, kLeftShift);
  EXPECT_FALSE(session().drop.killUser());
  EXPECT_EQ(console::cellAt(78, 2).character, ' ');
  EXPECT_EQ(bios::recordedTones().front(), (bios::Tone{2000, 1}));
  EXPECT_EQ(bios::recordedTones().back(), (bios::Tone{4000, 1}));
}

TEST_F(SysopKeys, ShiftHomeRingsTheCallersBell) {
  goRemote(false);
  press(key::kHome, kLeftShift);
  EXPECT_EQ(line().sent, "\x07");
}

TEST_F(SysopKeys, ScreenLinesToggleKeepsTheBarAndItsWindow) {
  console::setTextAttribute(0x1E);
  press(key::kF1 + 4);  // page 5
  press(key::kEnd, kLeftShift);
  EXPECT_TRUE(session().extendedLines);
  EXPECT_EQ(console::screenRows(), 50);
  // The bar takes rows 1 and 2, so the scrolling window starts at row 3 in either screen mode.
  // With the bar removed, further down, it starts at row 1.
  EXPECT_EQ(console::window().top, 3);
  EXPECT_EQ(console::window().bottom, 50);
  EXPECT_EQ(rowText(1, 1, 5), " Alt:");
  EXPECT_EQ(console::textAttribute(), 0x1E);
  press(key::kEnd, kLeftShift);
  EXPECT_FALSE(session().extendedLines);
  EXPECT_EQ(console::screenRows(), 25);
  EXPECT_EQ(console::window().bottom, 25);
  EXPECT_EQ(rowText(1, 1, 5), " Alt:");
  press(key::kF10);
  press(key::kEnd, kLeftShift);
  EXPECT_EQ(console::window().top, 1);
  EXPECT_EQ(console::window().bottom, 50);
}

TEST_F(SysopKeys, ScreenLinesStayAt25WithoutAnEga) {
  bios::setVideoAdapter(bios::VideoAdapter::kCga);
  // The second press shows that the first left nothing half switched: both times the flag stays
  // false and the screen keeps 25 rows.
  for (int i = 0; i < 2; ++i) {
    press(key::kEnd, kLeftShift);
    EXPECT_FALSE(session().extendedLines);
    EXPECT_EQ(console::screenRows(), 25);
  }
}

TEST_F(SysopKeys, AltQCountsDownToTheCallerAndEndsWithOne) {
  goRemote(false);
  const std::int64_t start = nowMs();
  EXPECT_EQ(exitCodeOf([this] { press(key::kAltQ); }), io::kExitSysopQuit);
  EXPECT_EQ(line().sent,
            "\x1b[2J\x1b[H\x07\r\nThe Sysop Is Throwing You Out The Door!\r\n"
            "Standby As Control Returns To The BBS.\r\n5 4 3 2 1 Poff!");
  EXPECT_GE(nowMs() - start, 1000);
}

TEST_F(SysopKeys, AltHHangsUpWith96AndDropsTheLinesUnlessLocal) {
  goRemote(false);
  EXPECT_EQ(exitCodeOf([this] { press(key::kAltH); }), io::kExitSysopHangUp);
  EXPECT_TRUE(serial::portOptionsAreOn(io::callerPort, serial::kOptDropLinesOnClose));
  // The first hang-up left this option on. It is switched off here so that the last check sees
  // only what the local hang-up does.
  serial::portOptionsOff(io::callerPort, serial::kOptDropLinesOnClose);
  session().localMode = true;
  EXPECT_EQ(exitCodeOf([this] { press(key::kAltH); }), io::kExitSysopHangUp);
  EXPECT_FALSE(serial::portOptionsAreOn(io::callerPort, serial::kOptDropLinesOnClose));
}

TEST_F(SysopKeys, AltGSendsEightToTwentyTwoPrintableBytes) {
  goRemote(false);
  // The length and bytes vary between presses, so the limits are checked over 20 bursts, with the
  // sent text emptied before each.
  for (int i = 0; i < 20; ++i) {
    line().sent.clear();
    press(key::kAltG);
    ASSERT_GE(line().sent.size(), 8u);
    ASSERT_LE(line().sent.size(), 22u);
    for (const char c : line().sent) {
      // The cast matters where char is signed: a byte such as 200 would otherwise compare as
      // negative.
      EXPECT_GE(static_cast<std::uint8_t>(c), 33);
      EXPECT_LE(static_cast<std::uint8_t>(c), 254);
    }
  }
}

TEST_F(SysopKeys, AltSClearsOnlyTheLocalWindow) {
  goRemote(false);
  press(key::kF1 + 4);
  // With the bar shown, the window's first line is screen row 3, which is where "hello" lands and
  // where the blanks are looked for.
  console::putString("hello");
  press(key::kAltS);
  EXPECT_EQ(rowText(3, 1, 5), "     ");
  EXPECT_EQ(rowText(1, 1, 5), " Alt:");
  EXPECT_EQ(line().sent, "");
}

TEST_F(SysopKeys, KeyReaderFillsTheMinutesAsSoonAsPageTwoIsDrawn) {
  session().timeTracking = true;
  session().timeLimit = 42;
  takeStartTime();
  pushKeyAt(0x3C00, 1'000);  // F2
  pushKeyAt('x', 2'000);
  // F2 is claimed inside the reader, so it never reaches the door: readKey goes on waiting and
  // returns the "x" queued after it.
  EXPECT_EQ(io::readKey(), 'x');
  EXPECT_EQ(rowText(2, 23, 25), " 42");
  pushKeyAt(0x4800, 3'000, kLeftShift);  // Shift+Up
  pushKeyAt('y', 4'000);
  EXPECT_EQ(io::readKey(), 'y');
  EXPECT_EQ(rowText(2, 23, 25), " 43");
}

}  // namespace
}  // namespace door::core
