// The local ANSI interpreter on the text console: scripts of input bytes
// and the cells, cursor and attribute they leave. Every script is also fed
// split at every byte boundary, which must leave the same screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/screen/ansi_interpreter.h"
#include "platform/bios/speaker.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"
#include "platform/hw/clock.h"

namespace door::screen {
namespace {

namespace console = platform::console;

// What a script leaves behind, in comparable form. The defaulted comparison covers every field, so
// a feed that ends with the right characters but a different cursor or attribute still counts as
// different.
struct Screen {
  std::vector<std::uint8_t> cells;
  int x = 0;
  int y = 0;
  std::uint8_t attribute = 0;
  bool operator==(const Screen&) const = default;
};

Screen capture() {
  return Screen{console::snapshotBin(), console::whereX(), console::whereY(),
                console::textAttribute()};
}

// The characters of a screen row, trailing blanks dropped.
std::string rowText(int row) {
  std::string text;
  for (int column = 1; column <= console::kColumns; ++column) {
    text.push_back(static_cast<char>(console::cellAt(column, row).character));
  }
  // A row of blanks gives npos, and npos + 1 wraps to 0, so the result is empty; the script table
  // relies on this for its unlisted rows.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class AnsiInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test clock goes in before anything can sound or wait, and TearDown puts the host clock
    // back so that later tests do not inherit it.
    platform::hw::useTestClock({});
    fresh();
  }
  void TearDown() override { platform::hw::useHostClock(); }

  static void fresh() {
    console::reset();
    // ansiReset would not do here: it keeps bold and the saved cursor position, which would then
    // leak from one feed into the next.
    ansiResetAll();
    platform::bios::clearRecordedTones();
  }

  // Feeds the script whole, then split at every point; the screens must
  // agree. Leaves the console as the whole feed left it.
  static Screen feedEverySplit(const std::string& input) {
    fresh();
    ansiPutString(input);
    const Screen whole = capture();
    // Splits run from 1 to size - 1, so both halves hold at least one byte. For the four bytes of
    // "\x1b[1m" this cuts after ESC, after the bracket and after the digit; an input of one byte
    // has no split.
    for (std::size_t split = 1; split < input.size(); ++split) {
      fresh();
      ansiPutString(std::string_view(input).substr(0, split));
      ansiPutString(std::string_view(input).substr(split));
      EXPECT_EQ(capture(), whole) << "split at " << split;
    }
    fresh();
    // This last pass goes through ansiPutChar, so both entry points have to agree. Its console
    // state and recorded tones are what the calling test sees.
    for (char c : input) ansiPutChar(c);
    EXPECT_EQ(capture(), whole) << "byte by byte";
    return whole;
  }
};

// One row of the table: an input and the state expected after it. Cursor positions count from 1.
// The attribute has the foreground in the low four bits, with bold as 8, the background in the
// next three and blink in the top bit, so bold yellow on blue is 0x1E.
struct Script {
  const char* what;
  std::string input;
  int x, y;
  int attribute;
  std::vector<std::string> rows;  // rows 1.. as text; unlisted rows are blank
};

// Three rows of text, the cursor then put at column 3 of row 2.
const std::string kThreeRows = "ABCD\r\nEFGH\r\nIJKL\x1b[2;3H";

// clang-format off
const Script kScripts[] = {
    {"plain text and CR LF", "AB\r\nC", 2, 2, 0x07, {"AB", "C"}},
    {"2J clears and homes", "AB\r\nCD\x1b[2JX", 2, 1, 0x07, {"X"}},
    {"J without parameter counts as 2", "AB\r\nCD\x1b[JX", 2, 1, 0x07, {"X"}},
    {"0J erases from the cursor down", kThreeRows + "\x1b[0J", 3, 2, 0x07, {"ABCD", "EF"}},
    {"1J erases from the top to the cursor", kThreeRows + "\x1b[1J", 3, 2, 0x07,
     {"", "   H", "IJKL"}},
    {"3J does nothing", kThreeRows + "\x1b[3J", 3, 2, 0x07, {"ABCD", "EFGH", "IJKL"}},
    {"K without parameter erases the whole line", kThreeRows + "\x1b[K", 3, 2, 0x07,
     {"ABCD", "", "IJKL"}},
    {"0K erases to the end of the line", kThreeRows + "\x1b[0K", 3, 2, 0x07,
     {"ABCD", "EF", "IJKL"}},
    {"1K erases from column 1 to the cursor", kThreeRows + "\x1b[1K", 3, 2, 0x07,
     {"ABCD", "   H", "IJKL"}},
    {"2K erases the line", kThreeRows + "\x1b[2K", 3, 2, 0x07, {"ABCD", "", "IJKL"}},
    {"9K does nothing", kThreeRows + "\x1b[9K", 3, 2, 0x07, {"ABCD", "EFGH", "IJKL"}},
    {"0A moves up one", "\x1b[5;4H\x1b[0A", 4, 4, 0x07, {}},
    {"A moves up one", "\x1b[5;4H\x1b[A", 4, 4, 0x07, {}},
    {"5A on row 3 stops at row 1", "\x1b[3;7H\x1b[5A", 7, 1, 0x07, {}},
    {"B moves down", "\x1b[3;7H\x1b[2B", 7, 5, 0x07, {}},
    {"B past the bottom stays", "\x1b[24;7H\x1b[2B", 7, 24, 0x07, {}},
    {"5C at column 78 stays", "\x1b[1;78H\x1b[5C", 78, 1, 0x07, {}},
    {"2C at column 78 reaches 80", "\x1b[1;78H\x1b[2C", 80, 1, 0x07, {}},
    {"D stops at column 1", "\x1b[1;10H\x1b[20D", 1, 1, 0x07, {}},
    {"0D moves left one", "\x1b[1;10H\x1b[0D", 9, 1, 0x07, {}},
    {"H with row and column", "\x1b[10;20H", 20, 10, 0x07, {}},
    {"f as H", "\x1b[10;20f", 20, 10, 0x07, {}},
    {"H alone goes home", "\x1b[10;20H\x1b[H", 1, 1, 0x07, {}},
    {"missing row counts as 1", "\x1b[10;20H\x1b[;5H", 5, 1, 0x07, {}},
    {"zero targets become 1", "\x1b[10;20H\x1b[0;0H", 1, 1, 0x07, {}},
    {"row beyond the window is ignored", "\x1b[10;20H\x1b[26;1H", 20, 10, 0x07, {}},
    {"column beyond the window is ignored", "\x1b[10;20H\x1b[1;81H", 20, 10, 0x07, {}},
    {"target 256 does not wrap to 0", "\x1b[10;20H\x1b[1;256H", 20, 10, 0x07, {}},
    {"target 257 does not wrap to 1", "\x1b[10;20H\x1b[257;257H", 20, 10, 0x07, {}},
    {"parameter above 32767 saturates", "\x1b[5;5H\x1b[99999B", 5, 5, 0x07, {}},
    {"saturated up-move stops at row 1", "\x1b[5;5H\x1b[65535A", 5, 1, 0x07, {}},
    {"saturated left-move stops at column 1", "\x1b[5;5H\x1b[40000D", 1, 5, 0x07, {}},
    {"digits past the fifth are dropped", "\x1b[5;5H\x1b[0000300C", 8, 5, 0x07, {}},
    {"s and u", "\x1b[5;10H\x1b[s\x1b[HX\x1b[u", 10, 5, 0x07, {"X"}},
    {"u before any s goes home", "\x1b[5;10H\x1b[u", 1, 1, 0x07, {}},
    {"bold yellow on blue", "\x1b[1;33;44m", 1, 1, 0x1E, {}},
    {"reverse", "\x1b[7m", 1, 1, 0x70, {}},
    {"reverse then reset", "\x1b[7m\x1b[0m", 1, 1, 0x07, {}},
    {"reverse then red", "\x1b[7m\x1b[31m", 1, 1, 0x40, {}},
    {"m alone sets bold", "\x1b[m", 1, 1, 0x0F, {}},
    {"empty second parameter sets bold", "\x1b[31;m", 1, 1, 0x0C, {}},
    {"blink", "\x1b[5m", 1, 1, 0x87, {}},
    {"bold survives a colour change", "\x1b[1m\x1b[32m", 1, 1, 0x0A, {}},
    {"hidden", "\x1b[8m", 1, 1, 0x00, {}},
    {"private markers are ignored", "\x1b[=31m\x1b[?44m", 1, 1, 0x14, {}},
    {"screen modes are read and ignored", "\x1b[?25l\x1b[=7hAB\x1b[h", 3, 1, 0x07, {"AB"}},
    {"unknown final shows as text", "\x1b[5X", 4, 1, 0x07, {"[5X"}},
    {"ESC then a letter shows the letter", "\x1bx", 2, 1, 0x07, {"x"}},
    {"two ESCs show the second", "\x1b\x1b" "A", 3, 1, 0x07, {"\x1b" "A"}},
    {"two separators abort", "\x1b[1;;2m", 7, 1, 0x07, {"[1;;2m"}},
    {"a sixth parameter aborts", "\x1b[1;2;3;4;5;6m", 13, 1, 0x07, {"[1;2;3;4;56m"}},
    {"five parameters are applied", "\x1b[0;1;5;7;31m", 1, 1, 0xC8, {}},
    {"an aborted sequence shows at most ten characters", "\x1b[123456789X", 11, 1, 0x07,
     {"[123456789"}},
    {"FF clears the window", "AB\r\nCD\x0c" "E", 2, 1, 0x07, {"E"}},
    {"FF as unknown final clears after the text", "AB\x1b[5\x0c", 1, 1, 0x07, {}},
    {"CR and BS", "ABC\r\x08X\x08Y", 2, 1, 0x07, {"YBC"}},
    {"interpreter continues after a sequence", "\x1b[2;2HA\x1b[1mB", 4, 2, 0x0F, {"", " AB"}},
};
// clang-format on

TEST_F(AnsiInterpreterTest, Scripts) {
  // Some expectations are easy to misread. Moves up and left stop at 1, but a move down or right
  // past the edge is dropped whole: 78 + 5 stays at 78, while 78 + 2 reaches 80. Under reverse a
  // colour goes to the background, so reverse then red gives 0x40. Of "0000300" the first five
  // digits count, giving 3, and column 5 becomes 8.
  for (const Script& s : kScripts) {
    // All scripts share one test, so the trace is what names the failing one, including for
    // failures inside feedEverySplit.
    SCOPED_TRACE(s.what);
    feedEverySplit(s.input);
    EXPECT_EQ(console::whereX(), s.x);
    EXPECT_EQ(console::whereY(), s.y);
    EXPECT_EQ(console::textAttribute(), s.attribute);
    // All 25 rows are compared, listed or not, so a stray character anywhere on the screen fails
    // the script.
    for (int row = 1; row <= 25; ++row) {
      const std::string expected =
          row <= static_cast<int>(s.rows.size()) ? s.rows[static_cast<std::size_t>(row - 1)] : "";
      EXPECT_EQ(rowText(row), expected) << "row " << row;
    }
    // Each script has to end outside a sequence, including those whose sequence was aborted or
    // ignored.
    EXPECT_EQ(ansiInterpreter().ansiState, kAnsiText);
  }
}

TEST_F(AnsiInterpreterTest, TextAndErasesUseTheCurrentAttribute) {
  // Bold white on blue is 0x1F. Erasing to column 3 includes the cursor's own cell, so 'D' in
  // column 4 is the first to survive.
  feedEverySplit("\x1b[1;37;44mABCDEF\x1b[1;3H\x1b[1K");
  EXPECT_EQ(console::cellAt(1, 1), (console::Cell{' ', 0x1F}));
  EXPECT_EQ(console::cellAt(3, 1), (console::Cell{' ', 0x1F}));
  EXPECT_EQ(console::cellAt(4, 1), (console::Cell{'D', 0x1F}));
  // The letters are written in the default 0x07 and the background turns red afterwards, so 0x47
  // on columns 2 and 80 shows that the erase used the attribute current at that moment, over the
  // whole line.
  feedEverySplit("ABCDEF\x1b[41m\x1b[1;3H\x1b[K");
  EXPECT_EQ(console::cellAt(2, 1), (console::Cell{' ', 0x47}));
  EXPECT_EQ(console::cellAt(80, 1), (console::Cell{' ', 0x47}));
}

TEST_F(AnsiInterpreterTest, LineFeedAtTheBottomScrollsInABlackLine) {
  // The line feed on row 25 moves "TOP" up to row 24. The new bottom line keeps the yellow
  // foreground but not the blue background, 0x0E instead of 0x1E, while the current attribute
  // itself stays 0x1E.
  feedEverySplit("\x1b[25;1H\x1b[1;33;44mTOP\n");
  EXPECT_EQ(rowText(24), "TOP");
  EXPECT_EQ(console::cellAt(1, 24).attribute, 0x1E);
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(console::cellAt(column, 25), (console::Cell{' ', 0x0E})) << column;
  }
  EXPECT_EQ(console::textAttribute(), 0x1E);
}

TEST_F(AnsiInterpreterTest, BellSoundsTwoTones) {
  const std::vector<platform::bios::Tone> bell{{400, 150}, {300, 100}};
  ansiPutChar('\x07');
  EXPECT_EQ(platform::bios::recordedTones(), bell);
  // The bell is acted on, not drawn, so the row stays empty.
  EXPECT_EQ(rowText(1), "");
  // As the final character of an unknown sequence it sounds too.
  fresh();
  ansiPutString("\x1b[5\x07");
  // fresh() cleared the earlier tones, so this compares just the one bell. The aborted sequence's
  // "[5" is shown, but its final byte rings instead of being printed.
  EXPECT_EQ(platform::bios::recordedTones(), bell);
  EXPECT_EQ(rowText(1), "[5");
}

TEST_F(AnsiInterpreterTest, StickyModesAndSavedPositionOutliveReset) {
  // Sets both things that have to survive: bold, and a saved position at row 3, column 4.
  ansiPutString("\x1b[1m\x1b[3;4H\x1b[s");
  ansiReset();
  // Green alone would be 0x02; the bold from before the reset makes it 0x0A. The cursor is sent
  // home first, so that reaching row 3, column 4 can come from the restore alone and not from a
  // cursor left there.
  ansiPutString("\x1b[32m\x1b[H\x1b[u");
  EXPECT_EQ(console::textAttribute(), 0x0A);
  EXPECT_EQ(console::whereX(), 4);
  EXPECT_EQ(console::whereY(), 3);
}

TEST_F(AnsiInterpreterTest, ResetDropsASequenceInProgress) {
  ansiPutString("\x1b[12;");
  ansiReset();
  // Without the reset these two bytes would complete a move to row 12, column 3 and nothing would
  // be shown.
  ansiPutString("3H");
  EXPECT_EQ(rowText(1), "3H");
}

TEST_F(AnsiInterpreterTest, EraseDownBelowRow25OfA50LineScreen) {
  // Erases assume 25 rows; below them "erase down" must still not reach
  // back up and wipe row 25.
  platform::bios::loadFont8x8();
  // The rows used below do not exist on a 25-line screen, so the test stops here if the font
  // change did not give 50.
  ASSERT_EQ(console::screenRows(), 50);
  ansiResetAll();
  // The erase starts at row 30, column 3. It clears the rest of that row, leaving "AB", and goes
  // no further: row 25 above and "NEXT" on row 31 below both stay.
  ansiPutString("\x1b[25;1HROW25\x1b[30;1HABCDEF\x1b[31;1HNEXT\x1b[30;3H\x1b[0J");
  EXPECT_EQ(rowText(25), "ROW25");
  EXPECT_EQ(rowText(30), "AB");
  EXPECT_EQ(console::whereX(), 3);
  EXPECT_EQ(console::whereY(), 30);
  // Above row 25 the erase goes down to it, as on a 25-line screen.
  ansiPutString("\x1b[24;1HROW24\x1b[24;4H\x1b[0J");
  EXPECT_EQ(rowText(24), "ROW");
  EXPECT_EQ(rowText(25), "");
  // The erase from row 24 ended at row 25, so text further down is untouched even though the
  // screen goes on to row 50.
  EXPECT_EQ(rowText(31), "NEXT");
}

TEST_F(AnsiInterpreterTest, ErasesStayInsideASmallerWindow) {
  // A status line on row 25 outside the window must survive erases.
  console::Row status;
  status.fill(console::Cell{'=', 0x70});
  console::writeRow(25, status);
  // The window ends at row 24, one above the status line. The line was written first, through
  // writeRow, and is compared cell by cell afterwards, colours included.
  console::setWindow(1, 1, 80, 24);
  ansiPutString("ABC\r\nDEF\x1b[1;2H\x1b[0J");
  EXPECT_EQ(rowText(1), "A");
  EXPECT_EQ(rowText(2), "");
  EXPECT_EQ(console::readRow(25), status);
  // 2J homes the cursor to row 1. Row 25 lies outside the 24-row window, so that move is ignored,
  // and 30 rows down would pass the bottom, so that one is dropped too; the cursor is still on row
  // 1.
  ansiPutString("\x1b[2J\x1b[25;1H\x1b[30B");
  EXPECT_EQ(console::readRow(25), status);
  EXPECT_EQ(console::whereY(), 1);

  // A narrow window: positions are window-relative and erases end at its
  // right edge.
  console::reset();
  ansiResetAll();
  console::Row dots;
  dots.fill(console::Cell{'.', 0x07});
  // With a dot in every cell, anything erased outside the window shows up as a gap.
  for (int row = 1; row <= 25; ++row) console::writeRow(row, dots);
  // The window covers columns 11 to 40 and rows 5 to 10, which makes it 30 wide and 6 high. Window
  // row 2 is therefore screen row 6, and window column 3 is screen column 13.
  console::setWindow(11, 5, 40, 10);
  ansiPutString("\x1b[2;3H");
  EXPECT_EQ(console::whereX(), 3);
  EXPECT_EQ(console::whereY(), 2);
  ansiPutString("\x1b[2K");
  // Ten dots left of the window, its 30 blanked columns, then the 40 dots to its right: the erase
  // ended at the window's edge, not at column 80.
  EXPECT_EQ(rowText(6), std::string(10, '.') + std::string(30, ' ') + std::string(40, '.'));
  // Window column 5 is screen column 15, so four dots inside the window survive next to the ten
  // outside it. The erase then takes the whole window width down to screen row 10 and leaves row
  // 11 alone.
  ansiPutString("\x1b[1;5H\x1b[0J");
  EXPECT_EQ(rowText(5), std::string(14, '.') + std::string(26, ' ') + std::string(40, '.'));
  EXPECT_EQ(rowText(10), std::string(10, '.') + std::string(30, ' ') + std::string(40, '.'));
  EXPECT_EQ(rowText(11), std::string(80, '.'));
  // Columns 31 and 35 would fit on the screen but not in a window 30 wide, so both moves are
  // ignored and the cursor stays at column 5 of row 1.
  ansiPutString("\x1b[3;31H\x1b[1;35H");
  EXPECT_EQ(console::whereX(), 5);
  EXPECT_EQ(console::whereY(), 1);
  // Erasing up to the window's last column on its last row must not wrap
  // and scroll the window.
  ansiPutString("\x1b[6;1HX\x1b[6;30H\x1b[1K");
  EXPECT_EQ(rowText(10), std::string(10, '.') + std::string(30, ' ') + std::string(40, '.'));
  // Had the window scrolled, its top row would have lost the four dots that are still expected
  // here.
  EXPECT_EQ(rowText(5), std::string(14, '.') + std::string(26, ' ') + std::string(40, '.'));
  EXPECT_EQ(console::whereX(), 30);
  EXPECT_EQ(console::whereY(), 6);
}

}  // namespace
}  // namespace door::screen
