/*
 * Writes through the door's output functions and compares the two places the text goes: the bytes
 * queued for the caller and the console's transcript, colours and bell tones. Colour codes are
 * translated first, to ANSI sequences or to nothing, depending on the caller, and the result goes
 * to both sides. Local mode cuts off the port, and quiet mode takes the bell from the console.
 */
#include <gtest/gtest.h>

#include "door/io/output.h"
#include "door_fixture.h"
#include "platform/bios/speaker.h"
#include "platform/console/text_console.h"
#include "platform/host/poll.h"

namespace door::io {
namespace {

using testing::DoorTest;

class Output : public DoorTest {};

TEST_F(Output, AnsiCallerGetsSequencesAndConsoleShowsTheColour) {
  goRemote(true);
  doorWrite("|15Hello");
  EXPECT_EQ(line().sent, "\x1b[0;1;37mHello");
  EXPECT_EQ(localTranscript(), "Hello");
  EXPECT_EQ(platform::console::cellAt(1, 1).attribute, 0x0F);
}

TEST_F(Output, PlainCallerGetsTheTextWithoutCodes) {
  goRemote(false);
  // Both notations, "|15" and "@X14", are removed for a caller without ANSI.
  doorWrite("|15Hello@X14!");
  EXPECT_EQ(line().sent, "Hello!");
  EXPECT_EQ(localTranscript(), "Hello!");
}

TEST_F(Output, ThemeColoursComeFromTheConfiguration) {
  goRemote(true);
  // "|52" and "@X04" name the same theme colour, so the configured sequence is sent once for each
  // of them.
  session().config.setThemeColour2("\x1b[0;32m");
  doorWrite("|52a@X04b");
  EXPECT_EQ(line().sent, "\x1b[0;32ma\x1b[0;32mb");
}

TEST_F(Output, TextThatTranslatesToNothingSendsAndShowsNothing) {
  goRemote(false);
  doorWrite("|15");
  EXPECT_EQ(line().sent, "");
  EXPECT_EQ(localTranscript(), "");
  // The line end is added after the translation: only it remains.
  doorWriteLine("|15");
  EXPECT_EQ(line().sent, "\r\n");
}

TEST_F(Output, QuietModeKeepsTheBellFromTheConsoleOnly) {
  goRemote(false);
  session().quietMode = true;
  doorWrite("Hi\x07");
  EXPECT_EQ(line().sent, "Hi\x07");
  EXPECT_EQ(localTranscript(), "Hi");
  EXPECT_TRUE(platform::bios::recordedTones().empty());

  session().quietMode = false;
  // The same bell with quiet mode off does sound, which shows that the setting silenced the
  // earlier one.
  doorWrite("\x07");
  EXPECT_FALSE(platform::bios::recordedTones().empty());
}

TEST_F(Output, LocalModeSendsNothingToThePort) {
  goRemote(true);
  session().localMode = true;
  doorWriteLine("|15local");
  EXPECT_EQ(line().sent, "");
  EXPECT_EQ(localTranscript(), "local\r\n");
}

TEST_F(Output, ScreenControlIsSentWithoutAnsiToo) {
  goRemote(false);
  clearScreen();
  saveCursor();
  restoreCursor();
  // The arguments are column and row, but the sequence carries the row first: column 10, row 21 is
  // sent as 21;10.
  goToXY(10, 21);
  goToXY(255, 1);
  EXPECT_EQ(line().sent, "\x1b[2J\x1b[H\x1b[s\x1b[u\x1b[21;10H\x1b[1;255H");
}

TEST_F(Output, SendingWaitsForRoomInThePort) {
  goRemote(false);
  line().room = false;
  // doorWrite does not return while the port is full, so room has to appear from inside its wait.
  // The hook runs in the polling rounds and opens the port once the clock reaches 1000 ms.
  platform::host::addRoundHook([this] {
    if (nowMs() >= 1000) line().room = true;
  });
  doorWrite("x");
  EXPECT_EQ(line().sent, "x");
  EXPECT_GE(line().sentAtMs.front(), 1000);
}

}  // namespace
}  // namespace door::io
