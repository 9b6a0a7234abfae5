#pragma once
// The text console: video memory of 80 columns by 25 rows (43 or 50 in the
// 8x8 font), cells of character and attribute, a window, a cursor and the
// current attribute. Coordinates are 1-based; window-relative where named
// so. Direct and BIOS writes land in the same cells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/video.h"
#include "platform/bios/video_cells.h"
#include "platform/bios/video_memory.h"

namespace platform::console {

// The cells and the window live in the video memory (bios/video_cells.h).
using bios::Cell;
using bios::kColumns;
using bios::kMaxRows;
using bios::Row;
using bios::Window;

// Rows on the screen now (25, 43 or 50).
int screenRows();

// Window: absolute corners; an invalid window is ignored. The cursor moves
// to the window's top left.
void setWindow(int left, int top, int right, int bottom);
Window window();

// Cursor, window-relative. A target outside the window is ignored.
void gotoXY(int column, int row);
int whereX();
int whereY();

std::uint8_t textAttribute();
void setTextAttribute(std::uint8_t attribute);

// Clears the window with the current attribute; cursor to its top left.
void clearWindow();
// Clears from the cursor to the window's right edge.
void clearToEndOfLine();

// Teletype output inside the window: CR to column 1, LF one row down
// (scrolling the window up at its bottom; the line scrolled in is blanks in
// the current attribute), BS one column left (not past the left edge), BEL
// rings the terminal bell; every other byte is a glyph, and a glyph in the
// window's last column moves the cursor to the next line at once. Output at
// a cursor above the window (the status bar rows) stays on its row until a
// wrap or LF takes it down; nothing scrolls there.
//
// Inline, as a display shows every byte of its file here: a glyph that
// stays on its row costs a few instructions (bios/video_memory.h).
inline void putChar(char c) {
  bios::VideoState& v = bios::videoState();
  if (v.directVideo) {
    bios::teletypeInWindow(static_cast<std::uint8_t>(c), v.attribute);
  } else {
    bios::teletype(c, v.attribute);
  }
}
// The same for any byte but a bell, with the one test that holds it while
// no one watches the screen: the ANSI interpreter's plain text, every byte
// of a display.
inline void putText(char c) {
  if (bios::holdText(static_cast<std::uint8_t>(c))) return;
  putChar(c);
}
void putString(std::string_view text);
// The text and a line end (CR LF): the sysop-only lines of the door.
void putLine(std::string_view text);

// Direct writes (default) or writes through the BIOS video service
// (bios::teletype); both land in the same cells with the same effects.
void setDirectVideo(bool on);
bool directVideo();

// Whole screen rows (absolute row 1..screenRows()).
Row readRow(int row);
void writeRow(int row, std::span<const Cell, kColumns> cells);
Cell cellAt(int column, int row);  // absolute

// Snapshots of the whole screen: UTF-8 text (CP437 glyphs as their Unicode
// equals, one line per row, trailing blanks kept) and a .BIN image
// (character, attribute pairs, row by row).
std::string snapshotText();
std::vector<std::uint8_t> snapshotBin();

// Every byte that teletype output writes (either path, controls included),
// after ANSI interpretation, for a transcript when there is no terminal to
// render to. An empty function removes the sink.
void setTranscriptSink(std::function<void(char)> sink);
// The same through a plain function and its context (null: no sink),
// and optionally the sink's block: printable ASCII goes into block[*used]
// (and *used grows) while *used is below *room, the rest to put.
void setTranscriptSink(void (*put)(void* context, char c), void* context, char* block = nullptr,
                       std::size_t* used = nullptr, const std::size_t* room = nullptr);

// Every text that putLine writes is handed to this function as well: with
// no one watching the console, the sysop's lines still reach the board's
// log. An empty function removes it.
void setLineEcho(std::function<void(std::string_view)> echo);
bool lineEchoed();
// Hands a line to the echo alone: one the console shows by other means
// (the caller's stream mirrored there).
void echoLine(std::string_view text);

// Who watches the screen as it changes: the sysop's terminal (or a
// transcript of it) and an attached console. While no one does and the
// program allows it, teletype output is held and applied in bulk when
// anyone looks (any read of the screen or the cursor, any other change),
// skipping the rows that would have scrolled away unseen; a watcher that
// arrives gets the screen as it stands. Off unless the program allows it.
enum class Watcher : std::uint8_t { kLocalTerminal = 1, kAttachedConsole = 2 };
void setWatching(Watcher watcher, bool watching);
bool watched();  // by anyone
void setHoldWhileUnwatched(bool on);

// A count that grows whenever anything on the screen changed (cells,
// cursor, window, mode) since it was last asked for. Each watcher keeps the
// count it last showed, so whether there is anything new costs one
// comparison, and one watcher's look hides nothing from another.
std::uint64_t changeCount();

// Back to a VGA in mode 3, 25 rows, cleared, full window, attribute 7,
// direct writes, no transcript sink and no line echo (tests).
void reset();

}  // namespace platform::console
