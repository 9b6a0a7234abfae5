/*
 * Draws the sysop's two-line status bar and keeps the console window clear of it. showBarPage
 * picks the lines of a page and passes them to drawBarPage, which other code can also call with
 * lines of its own. The first drawing moves the window's top down to row 3 and removeBar moves it
 * back, with barShown recording which of the two holds. Each change of window shifts the saved
 * cursor row by two, so the caller's text continues at the same place on the screen.
 */
#include "door/core/status_bar.h"

#include "door/core/bar_pages.h"
#include "door/io/bar_text.h"
#include "door/screen/cursor.h"
#include "door/session/door_session.h"
#include "platform/console/text_console.h"

namespace door::core {
using session::DoorSession;
using session::session;

namespace {

namespace console = platform::console;
using io::barAttribute;
using io::drawBarText;
using io::kBarAlertMarkColour;
using io::kBarMark;
using io::kBarMarkColumn;
using io::kBarRow1;
using io::kBarRow2;
using io::kBarTimePage;
using io::kBarVipMarkColour;
using io::restoreLocalCursor;
using io::saveLocalCursor;

constexpr char kColourSwitch = '^';
constexpr int kFirstBarWindowRow = 3;
constexpr int kRemovePage = 10;

// Draws one marked-up line across a whole bar row: the text from column 1
// up to the right edge, then blanks in the colour the line ended in.
void drawMarkedUpLine(int row, std::string_view line) {
  DoorSession& s = session();
  console::Row cells = console::readRow(row);
  std::size_t column = 0;
  std::uint8_t colour = s.barTextColour;
  for (const char c : line) {
    if (c == kColourSwitch) {
      // The toggle lives in the session and outlasts the line, so carets must come in pairs: after
      // an odd number the next line's first caret would switch the wrong way.
      s.barCaretState = !s.barCaretState;
      colour = s.barCaretState ? s.barHighlightColour : s.barTextColour;
      continue;
    }
    // Characters beyond the right edge are dropped, but the loop runs on so that later carets
    // still flip the toggle.
    if (column < cells.size()) {
      cells[column++] = {static_cast<std::uint8_t>(c), barAttribute(colour, s.barBackground)};
    }
  }
  for (; column < cells.size(); ++column)
    cells[column] = {' ', barAttribute(colour, s.barBackground)};
  console::writeRow(row, cells);
}

void drawMarks(int page) {
  const DoorSession& s = session();
  if (page == 1) {
    if (s.drop.vipUser())
      drawBarText(kBarVipMarkColour, s.barBackground, kBarMarkColumn, kBarRow1, kBarMark);
    if (s.drop.chatRequest()) {
      drawBarText(kBarAlertMarkColour, s.barBackground, kBarMarkColumn, kBarRow2, kBarMark);
    }
  } else if (page == kBarTimePage && s.drop.killUser()) {
    drawBarText(kBarAlertMarkColour, s.barBackground, kBarMarkColumn, kBarRow2, kBarMark);
  }
}

}  // namespace

void drawBarPage(std::string_view line1, std::string_view line2) {
  DoorSession& s = session();
  // The position must be saved while the old window is in force, because the shift below converts
  // it from that window's rows.
  saveLocalCursor();
  screen::hideCursor();
  drawMarkedUpLine(kBarRow1, line1);
  drawMarkedUpLine(kBarRow2, line2);
  // Guards the shift as much as the window: repeating it on a redraw would move the cursor up two
  // rows each time. Screen row 5 becomes row 3 of a window starting at 3, which is the same place.
  if (!s.barShown) {
    console::setWindow(1, kFirstBarWindowRow, console::kColumns, console::screenRows());
    // The same screen position inside the window that now starts lower.
    s.savedCursorY = static_cast<std::uint8_t>(s.savedCursorY - 2);
    s.barShown = true;
  }
  restoreLocalCursor();
  screen::restoreCursorShape();
}

void removeBar() {
  DoorSession& s = session();
  // Without this test a second removal would add two to the cursor row again.
  if (!s.barShown) return;
  saveLocalCursor();
  screen::hideCursor();
  console::setWindow(1, 1, console::kColumns, console::screenRows());
  const console::Cell blank{' ', console::textAttribute()};
  console::Row cells;
  cells.fill(blank);
  console::writeRow(kBarRow1, cells);
  console::writeRow(kBarRow2, cells);
  // Undoes the shift of drawBarPage: row 3 in the lowered window is row 5 of the full screen.
  s.savedCursorY = static_cast<std::uint8_t>(s.savedCursorY + 2);
  s.barShown = false;
  restoreLocalCursor();
  screen::restoreCursorShape();
}

void showBarPage(int page) {
  // Removal leaves barPage as it was, so the page last shown is still known afterwards.
  if (page == kRemovePage) {
    removeBar();
    return;
  }
  // Other numbers are ignored and the present bar stays.
  if (page < 1 || page > kBarPages) return;
  DoorSession& s = session();
  const BarLines lines = barPageLines(s, page);
  drawBarPage(lines.line1, lines.line2);
  s.barPage = static_cast<std::uint8_t>(page);
  // Marks go on last, because drawing the page rewrites both rows from edge to edge and would wipe
  // them; that also clears marks of the page before.
  drawMarks(page);
}

}  // namespace door::core
