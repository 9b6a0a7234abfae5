/*
 * Exercises key input against a simulated line, BIOS keyboard and clock: the idle warning and
 * hang-up, the time limit, carrier loss, local mode, keystroke folding and the discarding of
 * input. A test sets session and line state, queues input with a byte or a keystroke that may
 * carry a time, and only then calls the reader, since timed input arrives while the call waits.
 * Where the program should end, exitCodeOf turns that end into a value to compare. The results are
 * read back from the bytes sent with their times, the local transcript and the console cells.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/io/exit_codes.h"
#include "door/io/key_input.h"
#include "door/session/time.h"
#include "door_fixture.h"
#include "platform/bios/keyboard.h"
#include "platform/console/text_console.h"

namespace door::io {
namespace {

using testing::DoorTest;

// The cursor goes up one line and 80 columns left, which lands at the left edge of an 80-column
// screen. readKey wraps this text in save and restore sequences, so the caller's cursor returns to
// where it was.
constexpr std::string_view kWarning2Min = "\x1b[1A\x1b[80DHit me! (Within 2 min. pleas...)\x07";
constexpr std::int64_t kStepMs = 100;

// The clock moves in steps of one host-poll wait and timers count whole
// ticks, so times are checked to within a step either way.
::testing::AssertionResult around(std::int64_t actualMs, std::int64_t expectedMs) {
  // Both ends count as a match: for 180'000 anything from 179'900 to 180'100 passes.
  if (actualMs >= expectedMs - kStepMs && actualMs <= expectedMs + kStepMs) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actualMs << " ms, expected " << expectedMs;
}

class KeyInput : public DoorTest {
 protected:
  // When the first byte of what was sent from `from` on was queued.
  std::int64_t sentAt(std::string_view text, std::size_t from = 0) {
    const std::size_t at = line().sent.find(text, from);
    // -1 lies outside the range around() accepts for the times expected here, so a text that was
    // never sent fails the check.
    if (at == std::string::npos) return -1;
    // sentAtMs runs parallel to sent, one time for each byte, so the index of the match is also
    // the index of its time.
    return line().sentAtMs[at];
  }
};

TEST_F(KeyInput, IdleCallerIsWarnedAt180SecondsAndDroppedAt300) {
  goRemote(false);
  const int code = exitCodeOf([] { readKey(); });
  EXPECT_EQ(code, kExitInactivity);
  const std::string expected = "\x1b[s" + std::string(kWarning2Min) + "\x1b[u" +
                               "\r\nUser got lame (fingers)... Hanging upp phone!\x07\r\n";
  // Comparing the whole output shows that nothing else reaches the caller; the exit code line is
  // looked for in the local transcript only.
  EXPECT_EQ(line().sent, expected);
  EXPECT_TRUE(around(sentAt("\x1b[s"), 180'000));
  // The warning's local bell takes 250 ms before the last countdown starts.
  EXPECT_TRUE(around(sentAt("\r\nUser"), 300'250));
  EXPECT_NE(localTranscript().find("Exit code: 98\r\n"), std::string::npos);
}

TEST_F(KeyInput, WarningPeriodFollowsTheSession) {
  goRemote(false);
  session().idleWarningSeconds = 45;
  EXPECT_EQ(exitCodeOf([] { readKey(); }), kExitInactivity);
  EXPECT_NE(line().sent.find("Hit me! (Within 45 sec. pleas...)\x07"), std::string::npos);
  // The warning moves while the full idle time stays at 300 s: 300 - 45 = 255 s.
  EXPECT_TRUE(around(sentAt("\x1b[s"), 255'000));
}

TEST_F(KeyInput, KeyAfterTheWarningEndsTheWaitAndTheNextStartsAfresh) {
  goRemote(false);
  // The key comes 20 s after the first warning. The next wait counts from 200 s, so it warns at
  // 200 + 180 = 380 s and hangs up at 500 s plus the bell.
  receive("a", 200'000);
  EXPECT_EQ(readKey(), 'a');
  EXPECT_TRUE(lastKeyRemote);
  EXPECT_EQ(exitCodeOf([] { readKey(); }), kExitInactivity);
  // The first warning begins at index 0, so a search from 1 finds the second.
  const std::size_t secondWarning = line().sent.find("\x1b[s", 1);
  ASSERT_NE(secondWarning, std::string::npos);
  EXPECT_TRUE(around(line().sentAtMs[secondWarning], 380'000));
  EXPECT_TRUE(around(sentAt("\r\nUser"), 500'250));
}

TEST_F(KeyInput, NulFromTheLineIsNoKeyAndNoActivity) {
  goRemote(false);
  // The length is given explicitly because a plain "\0" literal would convert to an empty string.
  receive(std::string(1, '\0'), 100'000);
  receive("z", 250'000);
  EXPECT_EQ(readKey(), 'z');
  // Had the NUL counted as activity at 100 s, the warning would be due at 280 s, after 'z' had
  // ended the wait, and none would be sent.
  EXPECT_TRUE(around(sentAt("\x1b[s"), 180'000));  // warned all the same
}

TEST_F(KeyInput, TimeUsedUpEndsTheProgramBeforeAnyKey) {
  goRemote(false);
  session().timeTracking = true;
  session().timeLimit = 0;
  session::takeStartTime();
  // A local key and a caller's byte are both ready, so a reader that looked for keys before the
  // time would return one of them.
  platform::bios::pushKey('y');
  receive("y");
  EXPECT_EQ(exitCodeOf([] { readKey(); }), kExitTimeUp);
  EXPECT_EQ(line().sent, "\r\nTimes up 4 today... Hanging upp phone!\x07\r\n");
  // The bell goes to the line alone here, and the exit code to the console alone.
  EXPECT_EQ(localTranscript(), "\r\nTimes up 4 today... Hanging upp phone!\r\nExit code: 97\r\n");
  EXPECT_TRUE(platform::bios::keyWaiting());
}

TEST_F(KeyInput, TimeLeftLetsTheKeyThrough) {
  goRemote(false);
  session().timeTracking = true;
  session().timeLimit = 1;
  session::takeStartTime();
  receive("k");
  EXPECT_EQ(readKey(), 'k');
}

TEST_F(KeyInput, MinutesLeftFollowTheClockOnTheBarsTimePage) {
  goRemote(false);
  session().timeTracking = true;
  session().timeLimit = 5;
  session::takeStartTime();
  session().barShown = true;
  session().barPage = 2;
  receive("k", 61'000);
  EXPECT_EQ(readKey(), 'k');
  std::string field;
  // Columns 23 to 25 of row 2 hold the count right-aligned in three places, so 5 - 1 minutes reads
  // as two spaces and a 4.
  for (int column = 23; column <= 25; ++column) {
    const platform::console::Cell cell = platform::console::cellAt(column, 2);
    field += static_cast<char>(cell.character);
    EXPECT_EQ(cell.attribute, 0x1F);  // bright white on blue
  }
  EXPECT_EQ(field, "  4");
  EXPECT_EQ(line().sent, "");  // the bar is the sysop's alone
}

TEST_F(KeyInput, CarrierLossIsReportedOnTheConsoleOnly) {
  goRemote(true);
  line().carrier = false;
  EXPECT_EQ(exitCodeOf([] { readKey(); }), kExitCarrierLost);
  EXPECT_EQ(line().sent, "");
  EXPECT_EQ(localTranscript(), "\r\nNo carrier or carrier lost...\x07\r\nError code: 99\r\n");
}

TEST_F(KeyInput, LocalModeNeverLooksAtThePort) {
  goRemote(false);
  session().localMode = true;
  session().carrierCheck = false;
  line().carrier = false;
  // 'r' is ready at once and 'l' only after 5 s, so any look at the port would return 'r' first.
  // The call count shows the port is not even polled.
  receive("r");
  pushKeyAt('l', 5'000);
  EXPECT_EQ(readKey(), 'l');
  EXPECT_FALSE(lastKeyRemote);
  EXPECT_EQ(line().byteReadyCalls, 0);
}

TEST_F(KeyInput, LocalKeysAreFolded) {
  // The high byte is the scan code, the low byte the character. With no character, or 0xE0 beside
  // a scan code, the key is extended: Up is 72 + 128 = 200 and F1 is 59 + 128 = 187, while F11's
  // 133 becomes 139. 0xE0 with scan code 0 stays a character.
  const struct {
    std::uint16_t keystroke;
    int key;
    bool extended;
  } cases[] = {
      {0x1E61, 'a', false},   // "a"
      {0x4800, 200, true},    // Up
      {0x48E0, 200, true},    // grey Up
      {0x00E0, 0xE0, false},  // the character 224 typed on the keypad
      {0x8500, 139, true},    // F11
      {0x3B00, 187, true},    // F1
  };
  // Plain and extended keys alternate in the table, so a flag left over from the previous call
  // would show.
  for (const auto& c : cases) {
    platform::bios::pushKey(c.keystroke);
    EXPECT_EQ(readKey(), c.key) << std::hex << c.keystroke;
    EXPECT_EQ(lastKeyExtended, c.extended) << std::hex << c.keystroke;
    EXPECT_FALSE(lastKeyRemote);
  }
}

TEST_F(KeyInput, ReceiveErrorDiscardsTheRestButKeepsTheByte) {
  goRemote(false);
  receive("abc");
  // The error is raised by the read that delivers 'a': that byte is still returned, and one flush
  // drops "bc".
  line().errorOnGet = 12902;
  EXPECT_EQ(receiveCallerByte(), 'a');
  EXPECT_EQ(line().flushes, 1);
  EXPECT_TRUE(line().incoming.empty());
}

TEST_F(KeyInput, PurgeDiscardsLocalKeysAndPortInput) {
  goRemote(false);
  platform::bios::pushKey('1');
  platform::bios::pushKey(0x4800);
  receive("xyz");
  purgeInput();
  EXPECT_FALSE(platform::bios::keyWaiting());
  EXPECT_TRUE(line().incoming.empty());
}

}  // namespace
}  // namespace door::io
