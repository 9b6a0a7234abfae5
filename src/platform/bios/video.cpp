/*
 * Keeps the state of an emulated text-mode display: adapter, mode, row count, cursor and window,
 * all in the one record from videoState(). Choosing an adapter sets a mode, which starts from a
 * clear 25-row screen; the 8x8 font then raises the row count on EGA and VGA. Changes to mode,
 * rows or cursor set the dirty flag. Functions that depend on the cursor's place call settle()
 * before they use it.
 */
#include "platform/bios/video.h"

#include "platform/bios/video_memory.h"

namespace platform::bios {
namespace {

constexpr int kRowsStandard = 25;
constexpr int kRowsEga8x8 = 43;
constexpr int kRowsVga8x8 = 50;

bool adapterHasMode(VideoAdapter adapter, std::uint8_t mode) {
  switch (adapter) {
    case VideoAdapter::kMda:
      return mode == kModeMono80;
    case VideoAdapter::kCga:
      return mode == kModeMono80Grey || mode == kModeColour80;
    case VideoAdapter::kEga:
    case VideoAdapter::kVga:
      return mode == kModeMono80Grey || mode == kModeColour80 || mode == kModeMono80;
  }
  return false;
}

// The window counts from 1 and includes its last row and column, while the cursor fields count
// from 0.
void wholeScreenWindow() {
  VideoState& v = videoState();
  v.window = Window{1, 1, kColumns, v.rows};
}

}  // namespace

void setVideoAdapter(VideoAdapter adapter) {
  videoState().adapter = adapter;
  // The adapter must be stored first, because setVideoMode checks the mode against it. Both modes
  // chosen here pass that check.
  setVideoMode(adapter == VideoAdapter::kMda ? kModeMono80 : kModeColour80);
}

VideoAdapter videoAdapter() {
  return videoState().adapter;
}

std::uint8_t videoMode() {
  return videoState().mode;
}

void setVideoMode(std::uint8_t mode) {
  settle();
  VideoState& v = videoState();
  // A mode the adapter lacks changes nothing: screen, window and cursor stay as they are.
  if (!adapterHasMode(v.adapter, mode)) return;
  v.mode = mode;
  v.rows = kRowsStandard;
  clearVideoMemory();
  wholeScreenWindow();
  v.cursorRow = 0;
  v.cursorColumn = 0;
  v.cursorStart = kDefaultCursorStart;
  v.cursorEnd = kDefaultCursorEnd;
  v.dirty = true;
}

void loadFont8x8() {
  settle();
  VideoState& v = videoState();
  if (v.adapter == VideoAdapter::kVga) {
    v.rows = kRowsVga8x8;
  } else if (v.adapter == VideoAdapter::kEga) {
    v.rows = kRowsEga8x8;
  } else {
    return;
  }
  // The window has to follow the new row count. Unlike a mode change, this does not clear the
  // screen or move the cursor home.
  wholeScreenWindow();
  if (v.cursorRow >= v.rows) v.cursorRow = v.rows - 1;
  v.dirty = true;
}

EgaInfo egaInformation() {
  const VideoState& v = videoState();
  EgaInfo info;
  info.present = v.adapter == VideoAdapter::kVga || v.adapter == VideoAdapter::kEga;
  // Follows the current mode, not the adapter: a VGA in mono mode reports true.
  info.monochrome = v.mode == kModeMono80;
  return info;
}

void setCursorPosition(int row, int column) {
  settle();
  VideoState& v = videoState();
  // A position off the screen is ignored, not clamped, so the cursor stays where it was.
  if (row < 0 || row >= v.rows || column < 0 || column >= kColumns) return;
  v.cursorRow = row;
  v.cursorColumn = column;
  v.dirty = true;
}

int cursorRow() {
  settle();
  return videoState().cursorRow;
}
int cursorColumn() {
  settle();
  return videoState().cursorColumn;
}

void setCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  VideoState& v = videoState();
  v.cursorStart = startLine;
  v.cursorEnd = endLine;
  v.dirty = true;
}

std::uint8_t cursorStartLine() {
  return videoState().cursorStart;
}
std::uint8_t cursorEndLine() {
  return videoState().cursorEnd;
}
bool cursorHidden() {
  return (videoState().cursorStart & kCursorHiddenBit) != 0;
}

// Held like the console's own output while no one watches, in its turn.
void teletype(char c, std::uint8_t attribute) {
  teletypeInWindow(static_cast<std::uint8_t>(c), attribute);
}

// Leaves the cursor where it is. Cells run on into the next row and stop at the bottom without
// scrolling: a count of 3 from the last column fills that cell and the first two of the row below.
// A count of zero or less writes nothing.
void writeCharAttribute(char c, std::uint8_t attribute, int count) {
  settle();
  const VideoState& v = videoState();
  int row = v.cursorRow;
  int column = v.cursorColumn;
  for (int i = 0; i < count && row < v.rows; ++i) {
    storeCell(row, column, Cell{static_cast<std::uint8_t>(c), attribute});
    if (++column == kColumns) {
      column = 0;
      ++row;
    }
  }
}

}  // namespace platform::bios
