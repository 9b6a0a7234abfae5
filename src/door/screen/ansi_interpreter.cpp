#include "door/screen/ansi_interpreter.h"

#include <algorithm>

#include "base/control_chars.h"
#include "door/screen/local_screen.h"
#include "door/screen/sgr_builder.h"
#include "platform/console/text_console.h"

namespace door::screen {

namespace console = platform::console;

namespace {

using base::kBel;
using base::kEsc;
using base::kFf;
using base::kLf;

constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr std::uint8_t kForegroundMask = 0x0F;
constexpr std::uint8_t kBackgroundMask = 0xF0;
constexpr std::uint8_t kIntensityBit = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;

// Five digits reach 99999; a parameter saturates at the largest signed
// 16-bit value, which lies outside every window, so a huge move or target
// leaves the cursor where it is.
constexpr std::int32_t kMaxParamValue = 32767;

AnsiInterpreter state;

std::uint8_t swapNibbles(std::uint8_t a) {
  return static_cast<std::uint8_t>(((a & 0x0F) << 4) | ((a >> 4) & 0x0F));
}

void writePlain(char c) {
  console::putChar(c);
}

void writeLineFeed() {
  // A line scrolled in at the bottom comes in black, whatever the
  // background in use.
  const std::uint8_t saved = console::textAttribute();
  // Keeps the foreground and its intensity but drops background and blink: 0x9F becomes 0x0F for
  // the feed and is put back after it.
  console::setTextAttribute(saved & kForegroundMask);
  console::putChar(kLf);
  console::setTextAttribute(saved);
}

void abortSequence() {
  // The queue has to be written before ansiReset, which empties it.
  for (char c : state.rawQueue) writePlain(c);
  ansiReset();
}

// Rewrites all five values, so none is left from an earlier sequence. A missing number counts as
// 1: ESC[;5H has an empty first string and goes to row 1, column 5.
void evaluateParameters(char final) {
  for (std::size_t i = 0; i < kAnsiMaxParams; ++i) {
    const auto& digits = state.paramText[i];
    if (digits.empty()) {
      state.paramValue[i] = 1;
      state.paramDefaulted[i] = true;
      continue;
    }
    std::int32_t value = 0;
    for (char d : digits) value = value * 10 + (d - '0');
    // Limited before the narrowing cast: 40000 would turn negative in 16 bits and reverse the
    // direction of a move, but becomes 32767 here.
    state.paramValue[i] = static_cast<std::int16_t>(std::min(value, kMaxParamValue));
    state.paramDefaulted[i] = false;
  }
  // J and K without a number erase everything; the 1 set above would select only the part up to
  // the cursor.
  if (state.paramDefaulted[0] && (final == 'J' || final == 'K')) state.paramValue[0] = 2;
  // An explicit 0 in a relative move still moves one place.
  if (state.paramValue[0] == 0 && (final == 'A' || final == 'B' || final == 'C' || final == 'D')) {
    state.paramValue[0] = 1;
  }
}

// Window-relative; below 1 counts as 1, beyond the window is ignored.
void moveCursor(int column, int row) {
  // From row 3, ten rows up ends on row 1; from row 20 of 25, ten rows down does nothing.
  column = std::max(column, 1);
  row = std::max(row, 1);
  const console::Window w = console::window();
  if (column > w.width() || row > w.height()) return;
  console::gotoXY(column, row);
}

// Erases columns a..b of a window row; the parts that lie outside the
// window are left alone, so nothing wraps or scrolls.
void eraseRowPart(int row, int a, int b) {
  const console::Window w = console::window();
  if (row < 1 || row > w.height() || a > w.width() || a > b) return;
  console::gotoXY(a, row);
  // A range that reaches the right edge is cleared without writing, because a space put in the
  // last column would carry the cursor on to the next line.
  if (b >= state.screenWidth || b >= w.width()) {
    console::clearToEndOfLine();
    return;
  }
  for (int column = a; column <= b; ++column) console::putChar(' ');
}

// Erases in reading order, not as a rectangle: from column 1, row 1 to column 10, row 3 it takes
// rows 1 and 2 whole and ten columns of row 3. The erases move the cursor, so its position is
// taken first and put back last.
void eraseRegion(int x1, int y1, int x2, int y2) {
  const int x = console::whereX();
  const int y = console::whereY();
  if (y1 == y2) {
    eraseRowPart(y1, x1, x2);
  } else if (y1 > y2) {
    // The cursor is below the rows the erases assume (a 43/50-line
    // screen): only the rest of its own row goes, never a row above it.
    eraseRowPart(y1, x1, state.screenWidth);
  } else {
    eraseRowPart(y1, x1, state.screenWidth);
    for (int row = y1 + 1; row < y2; ++row) eraseRowPart(row, 1, state.screenWidth);
    eraseRowPart(y2, 1, x2);
  }
  console::gotoXY(x, y);
}

void eraseDisplay(int n) {
  const int x = console::whereX();
  const int y = console::whereY();
  switch (n) {
    case 0:
      eraseRegion(x, y, state.screenWidth, state.screenRows);
      break;
    case 1:
      eraseRegion(1, 1, x, y);
      break;
    case 2:
      // Unlike the partial erases, this leaves the cursor at the top left of the window.
      localClearScreen();
      break;
    default:
      break;
  }
}

void eraseLine(int n) {
  const int x = console::whereX();
  const int y = console::whereY();
  switch (n) {
    case 0:
      console::clearToEndOfLine();
      break;
    case 1:
      eraseRegion(1, y, x, y);
      break;
    case 2:
      eraseRegion(1, y, state.screenWidth, y);
      break;
    default:
      break;
  }
}

// Applies the parameters from left to right, each to the result of the one before. The loop stops
// at paramIndex, so slots the sequence never opened, which evaluateParameters filled with 1, do
// not switch bold on. ESC[0;1;31m gives 0x07, then 0x0F, then 0x0C.
void selectGraphicRendition() {
  SgrModes modes{state.reverseOn, state.boldOn, state.blinkOn};
  std::uint8_t a = console::textAttribute();
  for (std::size_t i = 0; i < state.paramIndex; ++i)
    a = applySgrParameter(a, modes, state.paramValue[i]);
  console::setTextAttribute(a);
  state.reverseOn = modes.reverseOn;
  state.boldOn = modes.boldOn;
  state.blinkOn = modes.blinkOn;
}

// The queue already holds the final byte, since interpret stores each byte before acting on it.
// Form feed and bell keep their effect even inside a sequence shown as text.
void showUnknownSequence() {
  for (char c : state.rawQueue) {
    if (c == kFf) {
      localClearScreen();
    } else if (c == kBel) {
      localBell();
    } else {
      writePlain(c);
    }
  }
}

void dispatch(char final) {
  evaluateParameters(final);
  const int n = state.paramValue[0];
  const int m = state.paramValue[1];
  const int x = console::whereX();
  const int y = console::whereY();
  switch (final) {
    case 'H':
    case 'f':
      // The sequence names the row first: ESC[5;10H has n = 5 and m = 10 and goes to column 10,
      // row 5.
      moveCursor(m, n);
      break;
    case 'A':
      moveCursor(x, y - n);
      break;
    case 'B':
      moveCursor(x, y + n);
      break;
    case 'C':
      moveCursor(x + n, y);
      break;
    case 'D':
      moveCursor(x - n, y);
      break;
    case 'J':
      eraseDisplay(n);
      break;
    case 'K':
      eraseLine(n);
      break;
    // Taken without effect; in the default case they would appear on the screen as text.
    case 'h':
    case 'l':
      break;
    case 'm':
      selectGraphicRendition();
      break;
    case 's':
      state.savedCol = static_cast<std::uint8_t>(x);
      state.savedRow = static_cast<std::uint8_t>(y);
      break;
    case 'u':
      moveCursor(state.savedCol, state.savedRow);
      break;
    default:
      showUnknownSequence();
      break;
  }
  ansiReset();
}

void textCharacter(char c) {
  switch (c) {
    case kEsc:
      state.ansiState = kAnsiEscape;
      break;
    case kLf:
      writeLineFeed();
      break;
    case kFf:
      localClearScreen();
      break;
    case kBel:
      localBell();
      break;
    default:
      writePlain(c);
      break;
  }
  // Emptied after an ESC too, so a sequence later shown as text begins with the byte after it:
  // ESC[5x appears as [5x.
  state.rawQueue.clear();
}

void sequenceCharacter(char c) {
  if (c >= '0' && c <= '9') {
    state.paramText[state.paramIndex - 1].push_back(c);
    state.ansiState = kAnsiDigits;
  } else if (c == '=' || c == '?') {
    // private-mode markers: read and ignored
  } else if (c == ';') {
    // Two separators in a row turn the sequence into text; a single leading one is accepted,
    // because the state is then still kAnsiBracket.
    if (state.ansiState == kAnsiSeparator) {
      abortSequence();
      return;
    }
    state.ansiState = kAnsiSeparator;
    // A sixth parameter aborts before a digit can reach it, and the reset sets paramIndex back to
    // 1, so paramIndex - 1 stays a valid slot.
    if (++state.paramIndex > kAnsiMaxParams) abortSequence();
  } else {
    dispatch(c);
  }
}

}  // namespace

const AnsiInterpreter& ansiInterpreter() {
  return state;
}

// Undoes the reverse swap first, so that colours are set on the real foreground and background,
// and swaps again at the end. With reverse on and 0x70 on the screen, parameter 31 works on 0x07,
// makes it 0x04 and returns 0x40. Bold and blink are added last and so survive a colour change;
// only parameter 0 clears them.
std::uint8_t applySgrParameter(std::uint8_t attribute, SgrModes& modes, int parameter) {
  std::uint8_t a = attribute;
  if (modes.reverseOn) a = swapNibbles(a);
  const std::uint8_t fore = a & kForegroundMask;
  const std::uint8_t back = a & kBackgroundMask;
  switch (parameter) {
    case 0:
      a = kDefaultAttribute;
      modes = SgrModes{};
      break;
    case 1:
    case 4:
      modes.boldOn = true;
      break;
    case 5:
    case 6:
      modes.blinkOn = true;
      break;
    case 7:
      modes.reverseOn = true;
      break;
    case 8:
      a = 0;
      break;
    case 27:
      modes.reverseOn = false;
      break;
    default:
      if (parameter >= 30 && parameter <= 37) {
        a = static_cast<std::uint8_t>(back |
                                      pcColourFromAnsi(static_cast<std::uint8_t>(parameter - 30)));
      } else if (parameter >= 40 && parameter <= 47) {
        a = static_cast<std::uint8_t>(
            fore | (pcColourFromAnsi(static_cast<std::uint8_t>(parameter - 40)) << 4));
      }
      break;
  }
  if (modes.reverseOn) a = swapNibbles(a);
  if (modes.boldOn) a |= kIntensityBit;
  if (modes.blinkOn) a |= kBlinkBit;
  return a;
}

namespace {

// Everything but plain text outside a sequence: out of line, so the
// common case stays a few instructions.
[[gnu::noinline]] void interpret(char c) {
  state.rawQueue.push_back(c);
  switch (state.ansiState) {
    case kAnsiText:
      textCharacter(c);
      break;
    case kAnsiEscape:
      if (c == '[') {
        state.ansiState = kAnsiBracket;
      } else {
        abortSequence();
      }
      break;
    default:
      sequenceCharacter(c);
      break;
  }
}

// Every byte above ESC is text; below it, all but the four that act.
bool plainText(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return byte > kEsc || (byte != kLf && byte != kFf && byte != kBel && byte != kEsc);
}

}  // namespace

void ansiPutChar(char c) {
  if (state.ansiState == kAnsiText && plainText(c)) {
    // Plain text outside a sequence goes straight to the screen.
    state.rawQueue.clear();
    console::putText(c);
    return;
  }
  interpret(c);
}

void ansiPutString(std::string_view text) {
  for (char c : text) ansiPutChar(c);
}

void ansiReset() {
  state.ansiState = kAnsiText;
  state.rawQueue.clear();
  // The first slot is open before any digit comes. paramValue needs no clearing, because
  // evaluateParameters rewrites it before use.
  state.paramIndex = 1;
  for (auto& p : state.paramText) p.clear();
  state.paramDefaulted.fill(false);
}

void ansiResetAll() {
  state = AnsiInterpreter{};
}

}  // namespace door::screen
