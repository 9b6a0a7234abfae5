/*
 * Runs the two fatal exits to their end on the scripted line and compares what the caller was sent
 * with what the console shows. The program's end arrives as an exception that exitCodeOf turns
 * back into a number, so a test can go on to inspect the line, the transcript and the console
 * rows, or even end the program a second time. fatalToCaller writes to both sides, while
 * fatalLocal leaves the line untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/io/fatal.h"
#include "door_fixture.h"
#include "platform/console/text_console.h"

namespace door::io {
namespace {

using testing::DoorTest;

class Fatal : public DoorTest {};

TEST_F(Fatal, ToCallerTellsBothSidesAndEndsWithTheCode) {
  goRemote(true);
  // The code passed in has to come back twice: through the exception caught here and through
  // platform::dos::exitCode() below.
  EXPECT_EQ(exitCodeOf([] { fatalToCaller(97, "Times up 4 today... Hanging upp phone!"); }), 97);
  EXPECT_EQ(line().sent, "\r\nTimes up 4 today... Hanging upp phone!\x07\r\n");
  EXPECT_EQ(localTranscript(), "\r\nTimes up 4 today... Hanging upp phone!\r\nExit code: 97\r\n");
  EXPECT_EQ(platform::dos::exitCode(), 97);
}

TEST_F(Fatal, LocalTellsOnlyTheConsoleAndTakesNoColourCodes) {
  goRemote(true);
  EXPECT_EQ(exitCodeOf([] { fatalLocal(202, "|15Failed to open port..."); }), 202);
  EXPECT_EQ(line().sent, "");
  // The colour code is expected as literal text, so the local report goes to the console without
  // translation.
  EXPECT_NE(localTranscript().find("\r\n|15Failed to open port..."), std::string::npos);
  EXPECT_NE(localTranscript().find("Error code: 202\r\n"), std::string::npos);
}

std::string consoleRow(int row) {
  std::string text;
  for (const auto& cell : platform::console::readRow(row)) text += cell.character;
  // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(Fatal, LocalReportGoesUnderAFrameTheCursorWaitsIn) {
  namespace console = platform::console;
  console::gotoXY(1, 20);
  console::putString("+----+\r\n| ?  |\r\n+----+");
  // The frame fills rows 20 to 22 and the cursor is put back inside it on row 21. A report that
  // merely started a new line would overwrite the lower border on row 22, so it has to land on
  // rows 23 and 24.
  console::gotoXY(5, 21);
  EXPECT_EQ(exitCodeOf([] { fatalLocal(99, "No carrier or carrier lost..."); }), 99);
  EXPECT_EQ(consoleRow(21), "| ?  |");
  EXPECT_EQ(consoleRow(22), "+----+");
  EXPECT_EQ(consoleRow(23), "No carrier or carrier lost...");
  EXPECT_EQ(consoleRow(24), "Error code: 99");
}

TEST_F(Fatal, BothReportsReachTheLineEchoOfAConsoleShownNowhere) {
  goRemote(true);
  std::vector<std::string> echoed;
  platform::console::setLineEcho([&echoed](std::string_view line) { echoed.emplace_back(line); });
  EXPECT_EQ(exitCodeOf([] { fatalToCaller(98, "User got lame (fingers)... Hanging upp phone!"); }),
            98);
  EXPECT_EQ(exitCodeOf([] { fatalLocal(99, "No carrier or carrier lost..."); }), 99);
  // The echo holds a reference to the local vector, so it is detached before that vector goes out
  // of scope.
  platform::console::setLineEcho(nullptr);
  // The local report keeps its bell in the echoed line, the caller's report has none there, and no
  // empty entry stands for a leading line end.
  EXPECT_EQ(echoed, (std::vector<std::string>{"User got lame (fingers)... Hanging upp phone!",
                                              "Exit code: 98", "No carrier or carrier lost...\x07",
                                              "Error code: 99"}));
}

TEST_F(Fatal, ExitChainRunsBeforeTheEnd) {
  int ran = 0;
  platform::dos::installExitHandler([&ran] { ++ran; });
  EXPECT_EQ(exitCodeOf([] { fatalLocal(99, "No carrier or carrier lost..."); }), 99);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace door::io
