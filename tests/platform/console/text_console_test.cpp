/*
 * Exercises the text console by writing through it and then reading back cells, cursor and
 * snapshots. Console calls count rows and columns from 1, with the cursor relative to the current
 * window, while the BIOS cursor calls count from 0 over the whole screen. Both layers work on one
 * shared screen, which is why the fixture resets it, along with the speaker, around each test.
 * Most of what is checked concerns the window's edges: where text wraps, what scrolls, and what
 * has to stay untouched outside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "platform/bios/speaker.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"

namespace platform::console {
namespace {

class TextConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    bios::resetSpeaker();
  }
  void TearDown() override {
    reset();
    bios::resetSpeaker();
  }

  // The characters of an absolute row between two columns, inclusive.
  static std::string text(int row, int fromColumn = 1, int toColumn = kColumns) {
    std::string s;
    for (int c = fromColumn; c <= toColumn; ++c)
      s.push_back(static_cast<char>(cellAt(c, row).character));
    return s;
  }
};

TEST_F(TextConsoleTest, TeletypeInsideAWindow) {
  struct Case {
    const char* name;
    Window window;
    std::string output;
    int x, y;             // window-relative cursor afterwards
    int row;              // absolute row to look at
    std::string rowText;  // that row, columns left..right of the window
  };
  // Window {11, 5, 20, 8} is ten columns wide. In "ab\ncd" the line feed keeps column 3, so "cd"
  // lands in columns 3 and 4 of the second row, absolute row 6, and the cursor ends at 5. Ten
  // digits fill a row exactly and already move the cursor to column 1 of the next.
  const Case cases[] = {
      {"plain text", {1, 1, 80, 25}, "Hello", 6, 1, 1, "Hello" + std::string(75, ' ')},
      {"CR goes to the window's left edge", {11, 5, 20, 8}, "abc\rX", 2, 1, 5, "Xbc       "},
      {"LF keeps the column", {11, 5, 20, 8}, "ab\ncd", 5, 2, 6, "  cd      "},
      {"wrap at the right edge", {11, 5, 20, 8}, "0123456789AB", 3, 2, 6, "AB        "},
      {"exactly full line wraps at once", {11, 5, 20, 8}, "0123456789", 1, 2, 5, "0123456789"},
      {"BS stops at the left edge", {11, 5, 20, 8}, "a\b\b\bZ", 2, 1, 5, "Z         "},
      {"BS then overwrite", {1, 1, 80, 25}, "ab\b\bxy", 3, 1, 1, "xy" + std::string(78, ' ')},
      {"control bytes other than CR LF BS BEL are glyphs",
       {1, 1, 10, 2},
       "\x01\x1b\x0c",
       4,
       1,
       1,
       "\x01\x1b\x0c       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    setWindow(c.window.left, c.window.top, c.window.right, c.window.bottom);
    putString(c.output);
    EXPECT_EQ(whereX(), c.x);
    EXPECT_EQ(whereY(), c.y);
    EXPECT_EQ(text(c.row, c.window.left, c.window.right), c.rowText);
  }
}

TEST_F(TextConsoleTest, LineFeedAtTheBottomScrollsOnlyTheWindow) {
  // A frame around the window that a scroll must not touch.
  for (int row = 1; row <= 25; ++row) {
    Row cells;
    cells.fill(Cell{'#', 0x1F});
    writeRow(row, cells);
  }
  // Three rows high, 5 to 7, so "three" fills the last one and the line feed before "four" scrolls
  // once: "one" is lost and the others move up.
  setWindow(11, 5, 20, 7);
  setTextAttribute(0x07);
  clearWindow();
  putString("one\r\ntwo\r\nthree");
  setTextAttribute(0x4E);  // the scrolled-in line takes the attribute of the LF
  putString("\r\nfour");
  EXPECT_EQ(text(5, 11, 20), "two       ");
  EXPECT_EQ(text(6, 11, 20), "three     ");
  EXPECT_EQ(text(7, 11, 20), "four      ");
  EXPECT_EQ(cellAt(15, 7), (Cell{' ', 0x4E}));
  EXPECT_EQ(cellAt(11, 6), (Cell{'t', 0x07}));
  EXPECT_EQ(text(4), std::string(80, '#'));
  EXPECT_EQ(text(8), std::string(80, '#'));
  EXPECT_EQ(text(5, 1, 10), std::string(10, '#'));
  EXPECT_EQ(text(7, 21, 80), std::string(60, '#'));
  EXPECT_EQ(whereX(), 5);
  EXPECT_EQ(whereY(), 3);
}

TEST_F(TextConsoleTest, WrapOnTheLastCellScrolls) {
  setWindow(1, 1, 80, 25);
  gotoXY(80, 25);
  putChar('Z');
  // Writing the last cell wraps at once, and the wrap scrolls: the Z is found one row up and the
  // cursor is at the start of the empty bottom row.
  EXPECT_EQ(cellAt(80, 24).character, 'Z');
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 25);
}

TEST_F(TextConsoleTest, WritingAboveTheWindowStaysOnThatRow) {
  // The status bar writes on rows 1-2 while the window is rows 3..25.
  setWindow(1, 3, 80, 25);
  gotoXY(1, 1);
  // gotoXY cannot leave the window; its (1, 1) is absolute row 3. Only the BIOS call, with its
  // zero-based row, reaches the bar.
  bios::setCursorPosition(0, 0);
  putString("bar line");
  clearToEndOfLine();
  putString("\n");
  // Row 0 became row 1, both zero-based. A line feed scrolls at the window's bottom row, not above
  // the window.
  EXPECT_EQ(bios::cursorRow(), 1);  // no scroll from row 1
  EXPECT_EQ(text(1, 1, 8), "bar line");
  EXPECT_EQ(text(3), std::string(80, ' '));
}

TEST_F(TextConsoleTest, BellRingsWithoutTouchingCells) {
  putString("a\x07");
  EXPECT_EQ(bios::terminalBellsRung(), 1u);
  EXPECT_EQ(whereX(), 2);
  EXPECT_EQ(cellAt(2, 1).character, ' ');
}

TEST_F(TextConsoleTest, InvalidWindowsAndCursorTargetsAreIgnored) {
  setWindow(5, 5, 40, 20);
  gotoXY(3, 4);
  const Window valid = window();
  // Each of the first four is one step beyond a different screen edge; the last two have left past
  // right and top past bottom.
  const Window invalid[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
                            {1, 1, 80, 26}, {10, 1, 9, 25}, {1, 10, 80, 9}};
  for (const Window& w : invalid) {
    setWindow(w.left, w.top, w.right, w.bottom);
    EXPECT_EQ(window().left, valid.left);
    EXPECT_EQ(window().bottom, valid.bottom);
  }
  // The window covers columns 5 to 40 and rows 5 to 20. The refused targets leave the cursor at
  // (3, 4).
  gotoXY(37, 1);  // width is 36
  gotoXY(1, 17);  // height is 16
  gotoXY(0, 1);
  EXPECT_EQ(whereX(), 3);
  EXPECT_EQ(whereY(), 4);
  gotoXY(36, 16);
  // Column 36 of the window is absolute column 5 + 36 - 1 = 40, or 39 counted from 0; row 16 gives
  // 19 in the same way.
  EXPECT_EQ(bios::cursorColumn(), 39);
  EXPECT_EQ(bios::cursorRow(), 19);
}

TEST_F(TextConsoleTest, ClearsStayInsideTheWindowInTheCurrentAttribute) {
  putString(std::string(80 * 3, 'x'));
  setWindow(21, 1, 40, 3);
  setTextAttribute(0x1E);
  // Column 11 of a window that starts at 21 is absolute column 31, so the clear covers 31 to 40
  // and the 30 x's before it stay.
  gotoXY(11, 2);
  clearToEndOfLine();
  EXPECT_EQ(text(2), std::string(30, 'x') + std::string(10, ' ') + std::string(40, 'x'));
  EXPECT_EQ(cellAt(40, 2), (Cell{' ', 0x1E}));
  EXPECT_EQ(whereX(), 11);
  clearWindow();
  EXPECT_EQ(text(1), std::string(20, 'x') + std::string(20, ' ') + std::string(40, 'x'));
  EXPECT_EQ(cellAt(21, 3), (Cell{' ', 0x1E}));
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
}

TEST_F(TextConsoleTest, DirectAndBiosWritesLandInTheSameCells) {
  const std::string script =
      "Line one\r\n\x01\xdb tail that is long enough to wrap the window\x08!\r\n";
  // Plays the script three times in a window of 28 by 4, enough to wrap and scroll, and returns
  // all that can differ: cells, attributes and cursor. The reset makes both runs start alike.
  auto run = [&](bool direct) {
    reset();
    setDirectVideo(direct);
    setWindow(3, 2, 30, 5);
    setTextAttribute(0x2F);
    for (int i = 0; i < 3; ++i) putString(script);
    return std::make_tuple(snapshotBin(), whereX(), whereY());
  };
  EXPECT_EQ(run(true), run(false));
  setDirectVideo(false);
  // The script ends in CR LF, which left the cursor at the window's lower left corner, column 3 of
  // row 5. The BIOS write must land there, since both layers share one cursor.
  bios::teletype('Q', 0x70);
  EXPECT_EQ(cellAt(3, 5), (Cell{'Q', 0x70}));
}

TEST_F(TextConsoleTest, TranscriptGetsEveryTeletypeByteOfBothPaths) {
  std::string seen;
  setTranscriptSink([&](char c) { seen.push_back(c); });
  putString("A\r\n");
  setDirectVideo(false);
  putString("B\x07");
  bios::writeCharAttribute('C', 7, 3);  // not teletype output
  // CR, LF and BEL are passed on like printable characters, from the direct path and the BIOS path
  // alike.
  EXPECT_EQ(seen, "A\r\nB\x07");
}

TEST_F(TextConsoleTest, RowsReadAndWriteWhole) {
  Row row;
  for (int c = 0; c < kColumns; ++c)
    row[static_cast<std::size_t>(c)] = Cell{static_cast<std::uint8_t>('0' + c % 10), 0x13};
  writeRow(25, row);
  EXPECT_EQ(readRow(25), row);
  // Rows outside 1 to 25 are ignored when written and read back as default cells, and so is column
  // 81.
  writeRow(26, row);  // off the 25-row screen
  writeRow(0, row);
  EXPECT_EQ(readRow(26), Row{});
  EXPECT_EQ(cellAt(81, 1), Cell{});
}

// Two watchers (the terminal and an attached console) each keep the count
// they last showed: one's look must not hide a change from the other.
TEST_F(TextConsoleTest, ChangeCountGrowsWithEveryChangeAndNotWithLooks) {
  const std::uint64_t start = changeCount();
  EXPECT_EQ(changeCount(), start);
  (void)readRow(1);
  (void)whereX();
  EXPECT_EQ(changeCount(), start);
  gotoXY(2, 2);
  const std::uint64_t afterMove = changeCount();
  EXPECT_GT(afterMove, start);
  putChar('x');
  const std::uint64_t renderersLook = changeCount();
  EXPECT_GT(renderersLook, afterMove);
  EXPECT_NE(changeCount(), afterMove);  // the other watcher still sees it
}

TEST_F(TextConsoleTest, SnapshotsGiveGlyphsAndCellPairs) {
  Row row;
  for (int c = 0; c < kColumns; ++c) row[static_cast<std::size_t>(c)] = Cell{' ', 0x07};
  // Each glyph gets its index as attribute, so a mix-up in the order of the pairs would show.
  // Index 10 sits at bytes 20 and 21 of the binary snapshot: 0xFF, then 10.
  const std::uint8_t glyphs[] = {0x00, 0x01, 0x1B, 0x41, 0x7F, 0x84, 0xB0, 0xC9, 0xE1, 0xFE, 0xFF};
  for (std::size_t i = 0; i < std::size(glyphs); ++i)
    row[i] = Cell{glyphs[i], static_cast<std::uint8_t>(i)};
  writeRow(1, row);
  const std::string text = snapshotText();
  const std::string firstLine = text.substr(0, text.find('\n'));
  // Code 0x00 comes out as a blank and 0xFF as a no-break space. The 11 glyphs and 69 blanks make
  // up the 80 columns.
  EXPECT_EQ(firstLine,
            " \u263A\u2190A\u2302\u00E4\u2591\u2554\u00DF\u25A0\u00A0" + std::string(69, ' '));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  const auto bin = snapshotBin();
  ASSERT_EQ(bin.size(), 25u * 80u * 2u);
  EXPECT_EQ(bin[2], 0x01);
  EXPECT_EQ(bin[3], 0x01);
  EXPECT_EQ(bin[20], 0xFF);
  EXPECT_EQ(bin[21], 10);
  // A row takes 80 cells of two bytes, so offset 160 is the first cell of row 2.
  EXPECT_EQ(bin[160], ' ');
  EXPECT_EQ(bin[161], 0x07);
}

}  // namespace
}  // namespace platform::console
