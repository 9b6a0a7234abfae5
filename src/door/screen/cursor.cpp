/*
 * Passes cursor position and shape to the BIOS and keeps the last visible shape in one file-wide
 * letter, so that a hidden cursor can be brought back as it was.
 */
#include "door/screen/cursor.h"

#include <cstdint>

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"

namespace door::screen {

namespace {

struct ShapeLines {
  std::uint8_t start;
  std::uint8_t end;
};

// Scan lines of the 8-line character cell; start bit 5 switches the
// cursor off.
constexpr ShapeLines kBlock{0, 7};
constexpr ShapeLines kHalfBlock{4, 7};
constexpr ShapeLines kUnderline{6, 7};
constexpr ShapeLines kHidden{0x20, 0};

constexpr char kInitialShape = 'U';
char lastVisibleShape = kInitialShape;

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void setCursorXY(int column, int row) {
  // The BIOS counts from 0 and takes the row first: column 10, row 5 becomes (4, 9).
  platform::bios::setCursorPosition(row - 1, column - 1);
}

void setCursorShape(char letter) {
  const char shape = upper(letter);
  ShapeLines lines{};
  switch (shape) {
    case 'B':
      lines = kBlock;
      break;
    case 'H':
      lines = kHalfBlock;
      break;
    case 'U':
      lines = kUnderline;
      break;
    case 'N':
      lines = kHidden;
      break;
    default:
      return;
  }
  platform::bios::setCursorShape(lines.start, lines.end);
  // Hiding is not remembered, or restoreCursorShape would only hide the cursor again.
  if (shape != 'N') lastVisibleShape = shape;
}

void hideCursor() {
  setCursorShape('N');
}
void restoreCursorShape() {
  setCursorShape(lastVisibleShape);
}
char cursorShape() {
  return lastVisibleShape;
}

bool shiftHeld() {
  return (platform::bios::shiftState() &
          (platform::bios::kRightShift | platform::bios::kLeftShift)) != 0;
}

// Changes the remembered letter only; the cursor on the screen keeps its shape until the next
// restoreCursorShape or setCursorShape.
void resetCursorShape() {
  lastVisibleShape = kInitialShape;
}

}  // namespace door::screen
