#pragma once
// Cursor services through the BIOS video service, and the Shift test.

namespace door::screen {

// Absolute screen position (1-based), ignoring the console window.
void setCursorXY(int column, int row);

// "B" block, "H" half block, "U" underline, "N" hidden (either case);
// any other letter does nothing. A visible shape is remembered.
void setCursorShape(char letter);
void hideCursor();
void restoreCursorShape();
// The last visible shape set, as its upper-case letter; "U" at start.
char cursorShape();

// Either Shift key is down.
bool shiftHeld();

// Back to the start-up shape letter (tests).
void resetCursorShape();

}  // namespace door::screen
