// Teletype output held while no one watches: whatever it skips, the screen
// a look finds is the one the output would have made byte by byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/bios/speaker.h"
#include "platform/bios/video.h"
#include "platform/bios/video_memory.h"
#include "platform/console/text_console.h"

namespace platform::console {
namespace {

struct Outcome {
  std::vector<std::uint8_t> cells;
  int row;
  int column;
  std::uint32_t bells;
};

// Runs the output on a fresh console, held or not, and looks at the end.
Outcome run(const std::function<void()>& output, bool held) {
  reset();
  bios::resetSpeaker();
  setHoldWhileUnwatched(held);
  output();
  Outcome o{snapshotBin(), bios::cursorRow(), bios::cursorColumn(), bios::terminalBellsRung()};
  reset();
  return o;
}

void put(std::string_view text, std::uint8_t attribute = 0x07) {
  setTextAttribute(attribute);
  for (char c : text) putChar(c);
}

// Numbered lines of the given length, each ended as given.
void lines(int count, int length, std::string_view end, std::uint8_t attribute = 0x07) {
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d ", i);
    std::string line = number;
    while (static_cast<int>(line.size()) < length) line.push_back(static_cast<char>('a' + i % 26));
    put(line, static_cast<std::uint8_t>(attribute + i % 3));
    // A line scrolled in by LF comes in the foreground colour alone, as
    // the ANSI interpreter gives it.
    put(end, static_cast<std::uint8_t>(attribute & 0x0F));
  }
}

TEST(HeldOutput, LookFindsTheScreenThatByteByByteOutputMakes) {
  struct Case {
    const char* what;
    std::function<void()> output;
  };
  const Case cases[] = {
      {"a few lines, nothing to skip", [] { lines(5, 30, "\r\n"); }},
      {"thousands of full lines", [] { lines(5000, 79, "\r\n"); }},
      {"more than the hold keeps at once", [] { lines(3000, 78, "\r\n", 0x1E); }},
      {"lines that wrap", [] { lines(700, 130, "\r\n"); }},
      {"line feeds without a carriage return", [] { lines(600, 20, "\n"); }},
      {"overwrites with CR and backspace",
       [] {
         for (int i = 0; i < 400; ++i) put("first\rsecond\b\b\bX\r\n", static_cast<std::uint8_t>(i));
       }},
      {"a window below the status bar's rows",
       [] {
         put("the bar's row", 0x1F);
         setWindow(1, 3, kColumns, 25);
         lines(2000, 79, "\r\n");
       }},
      {"a narrow window",
       [] {
         put("outside");
         setWindow(10, 5, 50, 20);
         lines(900, 60, "\r\n");
       }},
      {"a one-row window",
       [] {
         setWindow(1, 10, kColumns, 10);
         lines(300, 40, "\r\n");
       }},
      {"the cursor on a bar row above the window",
       [] {
         setWindow(1, 3, kColumns, 25);
         bios::setCursorPosition(0, 5);
         lines(800, 79, "\r\n");
       }},
      {"bells among the lines",
       [] {
         for (int i = 0; i < 300; ++i) {
           lines(1, 50, "\r\n");
           if (i % 7 == 0) put("\a");
         }
       }},
      {"output held from the middle of a row",
       [] {
         put("abc");
         (void)readRow(1);  // a look: what follows is held from column 4
         lines(1000, 79, "\r\n");
       }},
      {"one carriage return, then line feeds alone",
       [] {
         put("abc");
         (void)readRow(1);
         put("\r");
         lines(600, 20, "\n");
       }},
      {"a look in the middle",
       [] {
         lines(1000, 79, "\r\n");
         gotoXY(5, 5);
         lines(1000, 79, "\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome plain = run(c.output, false);
    const Outcome held = run(c.output, true);
    EXPECT_EQ(held.cells, plain.cells);
    EXPECT_EQ(held.row, plain.row);
    EXPECT_EQ(held.column, plain.column);
    EXPECT_EQ(held.bells, plain.bells);
  }
}

TEST(HeldOutput, WaitsForALookOrAWatcherAndNotWhileAnyoneWatches) {
  reset();
  const auto cell = [] { return bios::videoState().cells[0][0].character; };  // no look
  setHoldWhileUnwatched(true);
  putChar('x');
  EXPECT_EQ(cell(), ' ');  // held: no one watches
  setWatching(Watcher::kAttachedConsole, true);
  EXPECT_EQ(cell(), 'x');  // the console that arrived sees it at once
  putChar('y');
  EXPECT_EQ(bios::videoState().cells[0][1].character, 'y');  // watched: written as it comes
  setWatching(Watcher::kAttachedConsole, false);
  putChar('z');
  EXPECT_EQ(bios::videoState().cells[0][2].character, ' ');
  EXPECT_EQ(readRow(1)[2].character, 'z');  // any look applies it first
  reset();
}

}  // namespace
}  // namespace platform::console
