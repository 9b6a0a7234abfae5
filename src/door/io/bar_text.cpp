/*
 * Overwrites cells in the bar's two rows of the local console while leaving the cursor and text
 * attribute as they were. drawBarText settles the colours, saves the cursor state in the session,
 * patches one row and restores the state; showBarMinutes only decides whether to call it. The
 * session has a single save slot, so a second save before the restore loses the first position.
 */
#include "door/io/bar_text.h"

#include "door/screen/cursor.h"
#include "door/screen/text_format.h"
#include "door/session/door_session.h"
#include "platform/console/text_console.h"

namespace door::io {
namespace {

namespace console = platform::console;

constexpr std::uint8_t kBlink = 0x80;
constexpr std::uint8_t kGrey = 7;
constexpr std::uint8_t kBrightWhite = 15;

}  // namespace

std::uint8_t barAttribute(std::uint8_t colour, std::uint8_t background) {
  // Colour 20 (0x14) becomes 0x84, blinking 4; on background 1 the cell attribute is then 0x94.
  const auto foreground =
      colour < 16 ? colour : static_cast<std::uint8_t>((colour & 0x0F) | kBlink);
  return static_cast<std::uint8_t>(foreground | (background & 0x07) << 4);
}

BarColours monochromeBarColours(std::uint8_t colour, std::uint8_t background) {
  // Rule on the colour as it will be shown (low nibble plus blink), so that
  // every colour, not only the listed ones, comes out black, grey or white.
  const std::uint8_t shown = barAttribute(colour, 0);
  const auto blink = static_cast<std::uint8_t>(shown & kBlink);
  if ((background & 0x07) == kGrey) {
    // On grey, only a blinking colour other than black keeps its blink: 0x8C gives 0x80, while
    // 0x0C and 0x80 both give 0.
    return {static_cast<std::uint8_t>(shown <= kBlink ? 0 : kBlink), kGrey};
  }
  // The intensity bit decides: 12 turns bright white, 4 grey. Black turns grey too, so it stays
  // visible on the black background.
  const std::uint8_t foreground = (shown & 0x08) != 0 ? kBrightWhite : kGrey;
  return {static_cast<std::uint8_t>(foreground | blink), 0};
}

void saveLocalCursor() {
  session::DoorSession& s = session::session();
  s.savedCursorX = static_cast<std::uint8_t>(console::whereX());
  s.savedCursorY = static_cast<std::uint8_t>(console::whereY());
  s.savedCursorAttr = console::textAttribute();
}

void restoreLocalCursor() {
  const session::DoorSession& s = session::session();
  console::gotoXY(s.savedCursorX, s.savedCursorY);
  console::setTextAttribute(s.savedCursorAttr);
}

void drawBarText(std::uint8_t colour, std::uint8_t background, int column, int row,
                 std::string_view text) {
  if ((row != kBarRow1 && row != kBarRow2) || column < 1 || column > console::kColumns) return;
  if (session::session().monochrome) {
    const BarColours mono = monochromeBarColours(colour, background);
    colour = mono.colour;
    background = mono.background;
  }
  saveLocalCursor();
  screen::hideCursor();
  const std::uint8_t attribute = barAttribute(colour, background);
  // The whole row is read and written back, so cells outside the text keep their contents.
  console::Row cells = console::readRow(row);
  for (std::size_t at = static_cast<std::size_t>(column - 1), i = 0;
       i < text.size() && at < cells.size(); ++i, ++at) {
    cells[at] = {static_cast<std::uint8_t>(text[i]), attribute};
  }
  console::writeRow(row, cells);
  restoreLocalCursor();
  screen::restoreCursorShape();
}

void showBarMinutes(std::int16_t minutes) {
  const session::DoorSession& s = session::session();
  if (!s.barShown || s.barPage != kBarTimePage) return;
  drawBarText(s.barHighlightColour, s.barBackground, kBarMinutesColumn, kBarRow2,
              screen::intToText(minutes, 3));
}

}  // namespace door::io
