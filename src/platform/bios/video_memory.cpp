#include "platform/bios/video_memory.h"

#include "platform/bios/speaker.h"

namespace platform::bios {

VideoState& videoState() {
  static VideoState state;
  return state;
}

void clearVideoMemory() {
  VideoState& v = videoState();
  for (Row& row : v.cells) row.fill(Cell{' ', kBlankAttribute});
  v.dirty = true;
}

void storeCell(int row, int column, Cell cell) {
  VideoState& v = videoState();
  if (row < 0 || row >= v.rows || column < 0 || column >= kColumns) return;
  v.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
  v.dirty = true;
}

void scrollWindowUp(std::uint8_t attribute) {
  VideoState& v = videoState();
  const Window& w = v.window;
  for (int row = w.top - 1; row < w.bottom - 1; ++row) {
    for (int column = w.left - 1; column < w.right; ++column) {
      v.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
          v.cells[static_cast<std::size_t>(row + 1)][static_cast<std::size_t>(column)];
    }
  }
  for (int column = w.left - 1; column < w.right; ++column) {
    v.cells[static_cast<std::size_t>(w.bottom - 1)][static_cast<std::size_t>(column)] =
        Cell{' ', attribute};
  }
  v.dirty = true;
}

namespace {

constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kBs = 0x08;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;

void lineFeed(std::uint8_t attribute) {
  VideoState& v = videoState();
  ++v.cursorRow;
  if (v.cursorRow > v.window.bottom - 1) {
    scrollWindowUp(attribute);
    v.cursorRow = v.window.bottom - 1;
  }
}

}  // namespace

void teletypeInWindow(std::uint8_t byte, std::uint8_t attribute) {
  VideoState& v = videoState();
  if (v.transcript) v.transcript(static_cast<char>(byte));
  switch (byte) {
    case kCr:
      v.cursorColumn = v.window.left - 1;
      break;
    case kLf:
      lineFeed(attribute);
      break;
    case kBs:
      if (v.cursorColumn > v.window.left - 1) --v.cursorColumn;
      break;
    case kBel:
      ringTerminalBell();
      break;
    default:
      storeCell(v.cursorRow, v.cursorColumn, Cell{byte, attribute});
      ++v.cursorColumn;
      if (v.cursorColumn > v.window.right - 1) {
        v.cursorColumn = v.window.left - 1;
        lineFeed(attribute);
      }
      break;
  }
  v.dirty = true;
}

}  // namespace platform::bios
