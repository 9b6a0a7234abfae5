#pragma once
// The state behind the text console and the BIOS video services: one video
// memory, the adapter, the mode, the cursor and the console window. The
// console and the BIOS share it, so direct and BIOS writes land in the same
// cells. Not for callers outside the virtual PC: they use text_console.h
// (which includes this for its inline putChar) and bios/video.h.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/control_chars.h"
#include "platform/bios/video.h"
#include "platform/bios/video_cells.h"

namespace platform::bios {

inline constexpr std::uint8_t kBlankAttribute = 0x07;
// Cursor shape after a mode set: scan lines 6..7 of an 8-line cell.
inline constexpr std::uint8_t kDefaultCursorStart = 6;
inline constexpr std::uint8_t kDefaultCursorEnd = 7;
inline constexpr std::uint8_t kCursorHiddenBit = 0x20;

// Where teletype output is copied to: a plain function and its context,
// since it is called for every character shown. A sink may also lend its
// block: printable ASCII then goes straight in while used is below room.
struct TranscriptSink {
  void (*put)(void* context, char c) = nullptr;
  void* context = nullptr;
  char* block = nullptr;
  std::size_t* used = nullptr;
  const std::size_t* room = nullptr;
};

struct VideoState {
  std::array<Row, kMaxRows> cells{};
  VideoAdapter adapter = VideoAdapter::kVga;
  int rows = 25;
  std::uint8_t mode = 3;
  // Absolute cursor, 0-based, as the BIOS keeps it.
  int cursorRow = 0;
  int cursorColumn = 0;
  std::uint8_t cursorStart = kDefaultCursorStart;
  std::uint8_t cursorEnd = kDefaultCursorEnd;
  Window window{};
  std::uint8_t attribute = kBlankAttribute;
  bool directVideo = true;
  // Set by every change; folded into changes when someone asks, so a
  // change costs one store.
  bool dirty = true;
  std::uint64_t changes = 0;
  TranscriptSink transcript;
  // No one watches the screen: teletype output is held (below).
  bool holding = false;
  // Held, or copied to a transcript: no byte takes the teletype's fast
  // path, which so tests one flag for both.
  bool offFastPath = false;
};

namespace detail {
extern VideoState videoState;
}  // namespace detail

// Inline: the console reaches it a few times for every character.
inline VideoState& videoState() {
  return detail::videoState;
}

// Teletype output held while no one watches the screen: kept as it comes
// and applied in bulk before anything else looks at or changes the video
// state (settle), which skips what would have scrolled away unseen. A
// bell is never held: it rings in its place.
struct HeldByte {
  std::uint8_t byte;
  std::uint8_t attribute;
};
inline constexpr std::size_t kHeldBytes = 65536;

namespace detail {
extern std::array<HeldByte, kHeldBytes> held;
extern std::size_t heldCount;
void applyHeld();
// Holds one byte; a bell rings in its place after what was held, and a
// full hold is applied before it takes more.
void holdSlowly(std::uint8_t byte, std::uint8_t attribute);
}  // namespace detail

// Sets whether output is held (and so the fast path's flag).
inline void setHolding(bool on) {
  VideoState& v = videoState();
  v.holding = on;
  v.offFastPath = on || v.transcript.put != nullptr;
}

// Holds a byte while no one watches, if there is room and it is not a
// bell (false: it goes the ordinary way). Inline for a display's every byte; laid out
// off the watched path.
inline bool holdText(std::uint8_t byte) {
  const VideoState& v = videoState();
  if (v.holding && byte != base::kBel && detail::heldCount < kHeldBytes) [[unlikely]] {
    detail::held[detail::heldCount++] = HeldByte{byte, v.attribute};
    return true;
  }
  return false;
}

// Applies what is held; called first by everything that reads or changes
// the video state, other than teletype output itself.
inline void settle() {
  if (detail::heldCount != 0) detail::applyHeld();
}

// Fills every cell of the video memory with blanks in attribute 7.
void clearVideoMemory();

// Sets one cell (0-based absolute); a position off the screen is ignored.
void storeCell(int row, int column, Cell cell);

// Sets the cells of one row from column first up to, not including, last
// (0-based absolute); the part off the screen is ignored.
void fillCells(int row, int first, int last, Cell cell);

// Scrolls the window's rectangle up by one line; the new bottom line is
// blanks in the given attribute.
void scrollWindowUp(std::uint8_t attribute);

namespace detail {
// Every byte, every case: held, controls, wrap, scroll, the transcript's
// put.
void teletypeAnyByte(std::uint8_t byte, std::uint8_t attribute);
}  // namespace detail

// Teletype output at the cursor inside the window, with the given
// attribute for glyphs and for a line scrolled in. Shared by the console's
// direct path and the BIOS teletype service.
//
// Inline for the common case, since a display shows every byte of its
// file here: a glyph on the screen that leaves the cursor inside the
// window's row, with no transcript to copy it to and no one to hold it
// for.
inline void teletypeInWindow(std::uint8_t byte, std::uint8_t attribute) {
  VideoState& v = videoState();
  const auto row = static_cast<unsigned>(v.cursorRow);
  const auto column = static_cast<unsigned>(v.cursorColumn);
  if (byte <= base::kCr || row >= static_cast<unsigned>(v.rows) ||
      column + 1 >= static_cast<unsigned>(v.window.right) || v.offFastPath) {
    detail::teletypeAnyByte(byte, attribute);
    return;
  }
  v.cells[row][column] = Cell{byte, attribute};
  v.cursorColumn = static_cast<int>(column + 1);
  v.dirty = true;
}

}  // namespace platform::bios
