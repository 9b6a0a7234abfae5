#include "platform/bios/video_memory.h"

#include <algorithm>

#include "base/control_chars.h"
#include "platform/bios/speaker.h"

namespace platform::bios {

namespace {

constexpr Row kBlankRow = [] {
  Row row{};
  row.fill(Cell{' ', kBlankAttribute});
  return row;
}();

}  // namespace

// Constant-initialised, so it is in place before any other start-up code.
constinit VideoState detail::videoState{};

std::array<HeldByte, kHeldBytes> detail::held;
std::size_t detail::heldCount = 0;

void clearVideoMemory() {
  settle();
  VideoState& v = videoState();
  v.cells.fill(kBlankRow);
  v.dirty = true;
}

void storeCell(int row, int column, Cell cell) {
  settle();
  VideoState& v = videoState();
  if (row < 0 || row >= v.rows || column < 0 || column >= kColumns) return;
  v.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
  v.dirty = true;
}

void fillCells(int row, int first, int last, Cell cell) {
  settle();
  VideoState& v = videoState();
  if (row < 0 || row >= v.rows) return;
  first = std::max(first, 0);
  last = std::min(last, kColumns);
  if (first >= last) return;
  Row& cells = v.cells[static_cast<std::size_t>(row)];
  std::fill(cells.begin() + first, cells.begin() + last, cell);
  v.dirty = true;
}

void scrollWindowUp(std::uint8_t attribute) {
  settle();
  VideoState& v = videoState();
  const Window& w = v.window;
  const auto left = static_cast<std::size_t>(w.left - 1);
  const auto right = static_cast<std::size_t>(w.right);
  const auto top = static_cast<std::size_t>(w.top - 1);
  const auto bottom = static_cast<std::size_t>(w.bottom - 1);
  if (left == 0 && right == kColumns) {
    // Whole rows: one block move.
    std::copy(v.cells.begin() + static_cast<std::ptrdiff_t>(top + 1),
              v.cells.begin() + static_cast<std::ptrdiff_t>(bottom + 1),
              v.cells.begin() + static_cast<std::ptrdiff_t>(top));
  } else {
    for (std::size_t row = top; row < bottom; ++row) {
      const Row& below = v.cells[row + 1];
      std::copy(below.begin() + static_cast<std::ptrdiff_t>(left),
                below.begin() + static_cast<std::ptrdiff_t>(right),
                v.cells[row].begin() + static_cast<std::ptrdiff_t>(left));
    }
  }
  Row& last = v.cells[bottom];
  std::fill(last.begin() + static_cast<std::ptrdiff_t>(left),
            last.begin() + static_cast<std::ptrdiff_t>(right), Cell{' ', attribute});
  v.dirty = true;
}

namespace {

using base::kBel;
using base::kBs;
using base::kCr;
using base::kLf;

void lineFeed(std::uint8_t attribute) {
  VideoState& v = videoState();
  ++v.cursorRow;
  // A cursor already below the window is also brought back to its bottom line. The column stays,
  // since only CR or a wrap returns it to the left edge.
  if (v.cursorRow > v.window.bottom - 1) {
    scrollWindowUp(attribute);
    v.cursorRow = v.window.bottom - 1;
  }
}

}  // namespace

void detail::teletypeAnyByte(std::uint8_t byte, std::uint8_t attribute) {
  VideoState& v = bios::videoState();
  if (v.holding) {
    holdSlowly(byte, attribute);
    return;
  }
  const TranscriptSink& sink = v.transcript;
  if (sink.block != nullptr && base::isPrintableAscii(byte) && *sink.used < *sink.room) {
    sink.block[(*sink.used)++] = static_cast<char>(byte);
  } else if (sink.put != nullptr) {
    sink.put(sink.context, static_cast<char>(byte));
  }
  v.dirty = true;
  if (byte > kCr) {
    // A glyph (no control code above CR acts here): the common case.
    storeCell(v.cursorRow, v.cursorColumn, Cell{byte, attribute});
    if (++v.cursorColumn > v.window.right - 1) {
      v.cursorColumn = v.window.left - 1;
      lineFeed(attribute);
    }
    return;
  }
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

namespace {

// Where the held bytes may start to be applied with the same outcome as
// all of them: just after a CR (the column is then the window's left edge
// whatever came before) that has at least twice the window's height of
// line feeds after it. Whatever row the cursor starts on, after the
// window's height of line feeds both runs are on the bottom row with the
// same column, and the next height's worth scrolls every earlier row out,
// so the window ends the same. Only while the cursor starts inside the
// window (output above it, in the status bar's rows, stays there).
std::size_t firstNeeded(const VideoState& v, std::size_t count) {
  const Window& w = v.window;
  if (v.cursorRow < w.top - 1 || v.cursorRow > w.bottom - 1 || v.cursorColumn < w.left - 1 ||
      v.cursorColumn > w.right - 1) {
    return 0;
  }
  const auto feedsNeeded = static_cast<std::size_t>(2 * w.height());
  std::size_t feeds = 0;
  std::size_t at = count;
  while (at > 0 && feeds < feedsNeeded) {
    if (detail::held[--at].byte == kLf) ++feeds;
  }
  if (feeds < feedsNeeded) return 0;
  while (at > 0 && detail::held[at - 1].byte != kCr) --at;
  return at;
}

}  // namespace

void detail::applyHeld() {
  const std::size_t count = heldCount;
  heldCount = 0;  // what follows writes the video state itself
  VideoState& v = bios::videoState();
  const std::size_t first = firstNeeded(v, count);
  if (first > 0) v.cursorColumn = v.window.left - 1;
  const bool holding = v.holding;
  setHolding(false);
  for (std::size_t i = first; i < count; ++i) teletypeInWindow(held[i].byte, held[i].attribute);
  setHolding(holding);
  v.dirty = true;
}

void detail::holdSlowly(std::uint8_t byte, std::uint8_t attribute) {
  if (byte != kBel && heldCount < kHeldBytes) {
    held[heldCount++] = HeldByte{byte, attribute};
    return;
  }
  applyHeld();
  if (byte == kBel) {
    // Rung in its place, never held.
    setHolding(false);
    teletypeAnyByte(byte, attribute);
    setHolding(true);
    return;
  }
  held[0] = HeldByte{byte, attribute};  // the hold was full: applied, it starts again
  heldCount = 1;
}

}  // namespace platform::bios
