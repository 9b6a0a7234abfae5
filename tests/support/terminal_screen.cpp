/*
 * Lets tests read the screen that a program's output has drawn. feed passes bytes as UTF-8 to a
 * libvterm emulator, which updates its grid of cells and hands answers to queries to onOutput;
 * they gather in replies until takeReplies empties it. The reading methods ask the emulator afresh
 * each time, so they show the state after the last feed, and they turn rows and columns counted
 * from 1 into libvterm's, counted from 0.
 */
#include "support/terminal_screen.h"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>

#include "support/cp437.h"

namespace test_support {

struct TerminalScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  Charset charset = Charset::kCp437;
  int rows = 0;
  int columns = 0;
  std::string replies;

  // user is the Impl registered in the constructor; its address must hold for as long as the
  // emulator lives.
  static void onOutput(const char* bytes, size_t len, void* user) {
    static_cast<Impl*>(user)->replies.append(bytes, len);
  }
};

namespace {

// PC colour number of an ANSI colour index; the table is its own inverse.
int pcColour(int ansi) {
  // Only the low three bits are mapped, and the bright bit is kept: ANSI 1 (red) gives 4, and ANSI
  // 9 gives 4 + 8 = 12.
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[ansi & 7] | (ansi & 8);
}

}  // namespace

// Bold ANSI 4 on ANSI 1 becomes foreground 1 + 8 = 9 and background 4, so 0x49. With reverse the
// two swap, and the background keeps only three bits since the top bit means blink: 0x14.
std::uint8_t TerminalCell::pcAttribute() const {
  int fg = pcColour(foreground) | (bold ? 8 : 0);
  int bg = pcColour(background);
  if (reverse) std::swap(fg, bg);
  return static_cast<std::uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}

TerminalScreen::TerminalScreen(int rows, int columns, Charset charset)
    : impl_(std::make_unique<Impl>()) {
  impl_->vt = vterm_new(rows, columns);
  if (impl_->vt == nullptr) throw std::runtime_error("vterm_new failed");
  impl_->charset = charset;
  impl_->rows = rows;
  impl_->columns = columns;
  // Set for both charsets, because feed converts CP437 before the emulator sees it.
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::onOutput, impl_.get());
  impl_->screen = vterm_obtain_screen(impl_->vt);
  // Like xterm: full-screen programs draw on the alternate screen and leave
  // the ordinary one as it was.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

TerminalScreen::~TerminalScreen() {
  vterm_free(impl_->vt);
}

void TerminalScreen::feed(std::string_view bytes) {
  if (impl_->charset == Charset::kCp437) {
    // Control bytes must come through unconverted, or the escape sequences would never reach the
    // emulator.
    const std::string utf8 = cp437ToUtf8(bytes, Controls::kPassThrough);
    vterm_input_write(impl_->vt, utf8.data(), utf8.size());
  } else {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  }
}

int TerminalScreen::rows() const {
  return impl_->rows;
}
int TerminalScreen::columns() const {
  return impl_->columns;
}

TerminalCell TerminalScreen::cell(int row, int column) const {
  TerminalCell out;
  // A position outside the screen gives a default blank cell, not an error.
  if (row < 1 || row > impl_->rows || column < 1 || column > impl_->columns) return out;
  VTermScreenCell c{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &c);
  if (c.chars[0] != 0) {
    out.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      appendUtf8(out.text, c.chars[i]);
    }
  }
  out.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  if (!out.defaultForeground) {
    // A colour given as RGB has no index and is reported as -1.
    out.foreground = VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
  }
  if (!out.defaultBackground) {
    out.background = VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
  }
  out.bold = c.attrs.bold != 0;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  out.underline = c.attrs.underline != 0;
  return out;
}

std::string TerminalScreen::screenText(int row) const {
  std::string out;
  if (row < 1 || row > impl_->rows) return out;
  // Length of out up to the last cell that is not blank. Unwritten cells and written spaces both
  // add a space without moving it, so "A B" followed by blanks is cut to 3 bytes.
  std::size_t kept = 0;
  for (int column = 1; column <= impl_->columns; ++column) {
    VTermScreenCell c{};
    vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &c);
    if (c.width == 0 && column > 1) continue;  // right half of a wide glyph
    if (c.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      appendUtf8(out, c.chars[i]);
    if (c.chars[0] != ' ') kept = out.size();
  }
  out.resize(kept);
  return out;
}

std::string TerminalScreen::text() const {
  std::string out;
  for (int row = 1; row <= impl_->rows; ++row) {
    out += screenText(row);
    out += '\n';
  }
  return out;
}

// Searches row by row, so text that wraps onto the next row is not found. Trailing blanks are gone
// too: a prompt "Name: " at the end of a row matches only without its last space.
bool TerminalScreen::contains(std::string_view utf8) const {
  for (int row = 1; row <= impl_->rows; ++row) {
    if (screenText(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

CursorPosition TerminalScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return {pos.row + 1, pos.col + 1};
}

std::string TerminalScreen::takeReplies() {
  std::string out;
  out.swap(impl_->replies);
  return out;
}

}  // namespace test_support
