#include "zmodem/transfer_window.h"

#include <array>
#include <cmath>
#include <string>

#include "door/screen/cursor.h"
#include "door/screen/text_format.h"
#include "door/session/door_session.h"
#include "platform/bios/idle.h"
#include "platform/console/text_console.h"
#include "serial/port.h"
#include "timing/timer.h"
#include "zmodem/min_sec.h"
#include "zmodem/status.h"

namespace zmodem {

std::int32_t lastShownBytes = 0;

namespace {

namespace console = platform::console;

constexpr int kSavedRows = 11;
constexpr int kBarColumn = 4;
constexpr int kBarRow = 8;
constexpr int kBarCells = 74;
constexpr double kTicksPerSecond = 18.2;
constexpr char kTitle[] = "\x13 Zmodem";
// The right end of the name row says what the sysop can do, and at the end
// how the run ended; the name itself keeps the columns before it.
constexpr int kNoteEnd = 78;
constexpr std::string_view kWaiting = "Waiting for the receiver...";
constexpr std::string_view kEscCancels = "Esc cancels";
// How long the result stays up before the rows under the window come back.
constexpr std::int32_t kResultTicks = 27;

std::array<console::Row, kSavedRows> savedTopRows;
int savedX = 1;
int savedY = 1;
std::uint8_t savedAttribute = 0x07;

// A bar colour of 16 or more is its low nibble blinking, as on the bar.
std::uint8_t attribute(std::uint8_t colour) {
  const door::session::DoorSession& s = door::session::session();
  const std::uint8_t foreground =
      colour >= 16 ? static_cast<std::uint8_t>((colour & 0x0F) | 0x80) : colour;
  return static_cast<std::uint8_t>(foreground | (s.barBackground & 0x07) << 4);
}

void textColour() {
  console::setTextAttribute(attribute(door::session::session().barTextColour));
}
void highlightColour() {
  console::setTextAttribute(attribute(door::session::session().barHighlightColour));
}

std::string repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

void drawTransferWindow() {
  const std::string title = kTitle;
  const std::array<std::string, 9> lines = {
      // 79 columns: a line of 80 would wrap and push the window a row down.
      " " + repeat('\xc4', 75 - static_cast<int>(title.size())) + "[" + title + "]-",
      " FileName-:",
      " " + repeat('\xc4', 78),
      " Estimated-Time\xc4:       FileSize\xc4\xc4--:         Bytes   TroughPut\xc4\xc4--:      "
      "CPS",
      " Elapsed-Time\xc4--:       Transferred-:         Bytes   Efficiency\xc4--:      %",
      " Remaining-Time-:       Remaining\xc4--:         Bytes   Total-Errors-:      #",
      " \xda" + repeat('\xc4', 76) + "\xbf",
      " \xb3 " + repeat('\xb1', kBarCells) + " \xb3",
      " \xc0" + repeat('\xc4', 76) + "\xd9",
  };
  textColour();
  console::gotoXY(1, 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Clearing before each line removes old screen text to the right of it.
    console::clearToEndOfLine();
    console::putString(lines[i]);
    if (i + 1 < lines.size()) console::putString("\r\n");
  }
  highlightColour();
}

void putAt(int column, int row, std::string_view text) {
  console::gotoXY(column, row);
  console::putString(text);
}

void clearProgressBar() {
  textColour();
  putAt(kBarColumn, kBarRow, repeat('\xb1', kBarCells));
  highlightColour();
}

// Draws filled cells and never blanks any, so a bar that gets shorter needs clearProgressBar
// first. A fraction of 0.75 fills 55 of the 74 cells.
void drawProgressBar(double fraction) {
  int n = static_cast<int>(fraction * kBarCells);
  n = std::min(std::max(n, 0), kBarCells);
  if (n > 0) putAt(kBarColumn, kBarRow, repeat('\xdb', n));
}

// A whole number for a field; huge or invalid values are held to int32.
std::int32_t whole(double value) {
  // Written as a negation so that NaN, which fails every comparison, gives 0 as well.
  if (!(value > 0)) return 0;
  return value >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(value);
}

// The name row: a name, and a note at its right end where the name leaves
// room for it.
void putNameRow(std::string_view shown, std::string_view note) {
  putAt(12, 2, shown);
  console::clearToEndOfLine();
  const int noteColumn = kNoteEnd - static_cast<int>(note.size()) + 1;
  if (12 + static_cast<int>(shown.size()) < noteColumn - 1) putAt(noteColumn, 2, note);
}

// A line with a rate of its own carries at most that; one that carries
// more (a socket, a pty) has none, and its baud says nothing. Its
// estimates come from the throughput measured, and its efficiency is the
// framing's.
bool carriesMoreThanItsRate(const ProtocolTransfer& t, double throughput) {
  return throughput > t.lineCps;
}

std::int32_t estimateSeconds(const ProtocolTransfer& t, std::int32_t n, double throughput) {
  if (!carriesMoreThanItsRate(t, throughput)) return transferEstimateSeconds(t, n);
  return whole(n / throughput);
}

void refreshTransferWindow(const ProtocolTransfer& t) {
  const std::int32_t size = transferFileSize(t);
  const std::int32_t left = transferBytesLeft(t);
  const std::int32_t done = transferBytesDone(t);
  const std::int32_t ticks = transferElapsedTicks(t);

  const double throughput =
      ticks > 0 ? (static_cast<double>(done) - static_cast<double>(transferStartOffset(t))) /
                      (ticks / kTicksPerSecond)
                : 0.0;
  const std::int32_t line = t.port != nullptr ? t.port->baud / 10 : 0;
  double efficiency = line > 0 ? throughput / line * 100.0 : 0.0;
  if (carriesMoreThanItsRate(t, throughput)) {
    efficiency = 100.0 * t.blockSize / (t.blockSize + t.blockOverhead);
  }

  // Before the first file the run waits for the receiver's first word.
  const FileName name = transferDisplayName(t);
  putNameRow(name.empty() ? kWaiting : name.view(), kEscCancels);
  putAt(18, 4, formatMinSec(estimateSeconds(t, size, throughput)).view());
  putAt(18, 5, formatMinSec(timing::ticksToSeconds(ticks)).view());
  putAt(18, 6, formatMinSec(estimateSeconds(t, left, throughput)).view());
  putAt(38, 4, door::screen::intToText(size, 8).view());
  putAt(38, 5, door::screen::intToText(done, 8).view());
  putAt(38, 6, door::screen::intToText(left, 8).view());
  putAt(69, 4, door::screen::intToText(whole(throughput), 5).view());
  putAt(69, 5, door::screen::intToText(whole(std::round(efficiency)), 5).view());
  putAt(69, 6, door::screen::intToText(transferErrors(t), 5).view());

  if (done == 0 || done < lastShownBytes) clearProgressBar();
  lastShownBytes = done;
  drawProgressBar(size != 0 ? 1.0 - static_cast<double>(left) / size : 0.0);
}

// How the run ended, from the status it ends with, in place of the note;
// it stays up a moment where anyone watches the console, the line served
// meanwhile.
void showResult(const ProtocolTransfer& t) {
  const std::uint16_t status = serial::portError;
  const std::string_view result = status == serial::kPortOk ? "Done"
                                  : status == kCancelled    ? "Cancelled"
                                                            : "Failed";
  putNameRow(transferDisplayName(t).view(), result);
  if (!console::watched()) return;
  timing::Timer pause;
  timing::timerStart(pause, kResultTicks);
  while (!timing::timerExpired(pause)) platform::bios::idleWait(50);
}

}  // namespace

void transferWindowDisplay(ProtocolTransfer& t, bool first, bool last) {
  if (first) {
    savedX = console::whereX();
    savedY = console::whereY();
    savedAttribute = console::textAttribute();
    for (int row = 0; row < kSavedRows; ++row) savedTopRows[row] = console::readRow(row + 1);
    door::screen::hideCursor();
    drawTransferWindow();
    putNameRow(kWaiting, kEscCancels);
  } else if (last) {
    showResult(t);
    for (int row = 0; row < kSavedRows; ++row) console::writeRow(row + 1, savedTopRows[row]);
    console::gotoXY(savedX, savedY);
    console::setTextAttribute(savedAttribute);
    door::screen::restoreCursorShape();
  } else {
    refreshTransferWindow(t);
  }
}

void resetTransferWindow() {
  lastShownBytes = 0;
  savedTopRows = {};
}

}  // namespace zmodem
