/*
 * Works on the one VideoState shared with the BIOS services, turning 1-based and window-relative
 * coordinates into the 0-based cursor and cell indexes kept there. Text goes out through the
 * header's inline putChar and putText, which may hold bytes instead of drawing them, so functions
 * that read the cells or the cursor call settle first. Whether bytes are held depends on the
 * watchers, the program's permission and the transcript sink; the setters of these end in
 * updateHolding, which works it out anew.
 */
#include "platform/console/text_console.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/bios/video.h"
#include "platform/bios/video_memory.h"
#include "platform/console/cp437.h"

namespace platform::console {

using bios::clearVideoMemory;
using bios::storeCell;
using bios::VideoState;
using bios::videoState;

namespace {

std::function<void(std::string_view)>& lineEcho() {
  static std::function<void(std::string_view)> echo;
  return echo;
}

// One bit for each Watcher value, so 3 means both are watching.
std::uint8_t watchers = 0;
bool holdWhileUnwatched = false;

// Output is held only while no one could see it go by: no watcher and no
// transcript. Whoever arrives gets the screen as it stands.
void updateHolding() {
  const bool hold = holdWhileUnwatched && watchers == 0 && videoState().transcript.put == nullptr;
  // Runs even when hold stays the same, because setHolding also derives offFastPath from the
  // transcript; without it teletypeInWindow's short path would keep bytes from a new sink.
  bios::setHolding(hold);
  // The short path writes at the cursor without settling, so bytes left in the hold would be drawn
  // late and in the wrong place.
  if (!hold) bios::settle();
}

}  // namespace

int screenRows() {
  return videoState().rows;
}

void setWindow(int left, int top, int right, int bottom) {
  bios::settle();
  VideoState& v = videoState();
  // The limit is the rows shown now, not the 50 the array has: with 25 rows a bottom of 26 is
  // refused.
  if (left < 1 || top < 1 || right > kColumns || bottom > v.rows || left > right || top > bottom) {
    return;
  }
  v.window = Window{left, top, right, bottom};
  v.cursorColumn = left - 1;
  v.cursorRow = top - 1;
  v.dirty = true;
}

Window window() {
  return videoState().window;
}

void gotoXY(int column, int row) {
  bios::settle();
  VideoState& v = videoState();
  if (column < 1 || row < 1 || column > v.window.width() || row > v.window.height()) return;
  // One is taken off for each 1-based value: with the window's left at 11, column 3 gives 12, and
  // whereX turns that back into 12 - 11 + 2 = 3.
  v.cursorColumn = v.window.left - 2 + column;
  v.cursorRow = v.window.top - 2 + row;
  v.dirty = true;
}

int whereX() {
  bios::settle();
  const VideoState& v = videoState();
  return v.cursorColumn - v.window.left + 2;
}

// Zero or negative while the cursor is above the window: row 0 with the top at 3 gives -1, which
// gotoXY would ignore.
int whereY() {
  bios::settle();
  const VideoState& v = videoState();
  return v.cursorRow - v.window.top + 2;
}

std::uint8_t textAttribute() {
  return videoState().attribute;
}
// Needs no settle, as each held byte carries the attribute it was written with.
void setTextAttribute(std::uint8_t attribute) {
  videoState().attribute = attribute;
}

void clearWindow() {
  bios::settle();
  VideoState& v = videoState();
  const Cell blank{' ', v.attribute};
  for (int row = v.window.top - 1; row < v.window.bottom; ++row) {
    // fillCells excludes its last column, so the 1-based right edge fits as it is: a window 11..20
    // fills indexes 10 to 19.
    fillCells(row, v.window.left - 1, v.window.right, blank);
  }
  v.cursorColumn = v.window.left - 1;
  v.cursorRow = v.window.top - 1;
  v.dirty = true;
}

void clearToEndOfLine() {
  bios::settle();
  VideoState& v = videoState();
  const Cell blank{' ', v.attribute};
  fillCells(v.cursorRow, v.cursorColumn, v.window.right, blank);
}

void putString(std::string_view text) {
  for (char c : text) putChar(c);
}

void putLine(std::string_view text) {
  putString(text);
  putString("\r\n");
  echoLine(text);
}

void setDirectVideo(bool on) {
  videoState().directVideo = on;
}
bool directVideo() {
  return videoState().directVideo;
}

Row readRow(int row) {
  bios::settle();
  const VideoState& v = videoState();
  if (row < 1 || row > v.rows) {
    Row blank;
    blank.fill(Cell{});
    return blank;
  }
  return v.cells[static_cast<std::size_t>(row - 1)];
}

void writeRow(int row, std::span<const Cell, kColumns> cells) {
  bios::settle();
  VideoState& v = videoState();
  if (row < 1 || row > v.rows) return;
  std::copy(cells.begin(), cells.end(), v.cells[static_cast<std::size_t>(row - 1)].begin());
  v.dirty = true;
}

Cell cellAt(int column, int row) {
  bios::settle();
  const VideoState& v = videoState();
  if (column < 1 || column > kColumns || row < 1 || row > v.rows) return Cell{};
  return v.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string snapshotText() {
  bios::settle();
  const VideoState& v = videoState();
  std::string text;
  // A CP437 glyph takes at most three bytes in UTF-8; 25 rows reserve 25 * 241 = 6025 bytes.
  text.reserve(static_cast<std::size_t>(v.rows) * (kColumns * 3 + 1));
  for (int row = 0; row < v.rows; ++row) {
    for (const Cell& cell : v.cells[static_cast<std::size_t>(row)]) {
      appendCp437AsUtf8(text, cell.character);
    }
    text.push_back('\n');
  }
  return text;
}

std::vector<std::uint8_t> snapshotBin() {
  bios::settle();
  // Cells are (character, attribute) pairs without padding, rows follow
  // each other: the image is the video memory's first rows as they lie.
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1);
  static_assert(sizeof(Row) == kColumns * sizeof(Cell));
  const VideoState& v = videoState();
  std::vector<std::uint8_t> image(static_cast<std::size_t>(v.rows) * sizeof(Row));
  std::memcpy(image.data(), v.cells.data(), image.size());
  return image;
}

void setTranscriptSink(std::function<void(char)> sink) {
  // The plain sink keeps only an address, so the function must outlive this call.
  static std::function<void(char)> held;
  held = std::move(sink);
  if (!held) {
    setTranscriptSink(nullptr, nullptr);
    return;
  }
  setTranscriptSink([](void* f, char c) { (*static_cast<std::function<void(char)>*>(f))(c); },
                    &held);
}

void setTranscriptSink(void (*put)(void* context, char c), void* context, char* block,
                       std::size_t* used, const std::size_t* room) {
  bios::settle();  // what came before the sink is not its to copy
  // The block is used only with all its pointers and a put, which takes whatever the block does
  // not.
  const bool lent = put != nullptr && block != nullptr && used != nullptr && room != nullptr;
  videoState().transcript =
      lent ? bios::TranscriptSink{put, context, block, used, room} : bios::TranscriptSink{put, context};
  updateHolding();
}

void setLineEcho(std::function<void(std::string_view)> echo) {
  lineEcho() = std::move(echo);
}

void setWatching(Watcher watcher, bool watching) {
  const auto bit = static_cast<std::uint8_t>(watcher);
  // Flags, not a count: setting a watcher twice needs one clearing, and clearing 2 from 3 leaves
  // 1, still watched.
  watchers = static_cast<std::uint8_t>(watching ? watchers | bit : watchers & ~bit);
  updateHolding();
}

bool watched() {
  return watchers != 0;
}

void setHoldWhileUnwatched(bool on) {
  holdWhileUnwatched = on;
  updateHolding();
}

bool lineEchoed() {
  return static_cast<bool>(lineEcho());
}

void echoLine(std::string_view text) {
  if (const auto& echo = lineEcho()) echo(text);
}

// Settling first lets held output count as a change; however many changes came since the last
// call, the count grows by one.
std::uint64_t changeCount() {
  bios::settle();
  VideoState& v = videoState();
  if (v.dirty) {
    v.dirty = false;
    ++v.changes;
  }
  return v.changes;
}

void reset() {
  // Copied from one power-on state: building a fresh one fills every cell
  // again, which is most of a fuzz run's time.
  static const VideoState kPowerOn{};
  videoState() = kPowerOn;
  // Must come before clearVideoMemory, which settles and would otherwise draw the old bytes into
  // the fresh state.
  bios::detail::heldCount = 0;
  watchers = 0;
  holdWhileUnwatched = false;
  clearVideoMemory();
  lineEcho() = nullptr;
}

}  // namespace platform::console
