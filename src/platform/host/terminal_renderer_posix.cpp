#include "platform/host/terminal_renderer.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/bios/video.h"
#include "platform/console/cp437.h"
#include "platform/console/text_console.h"
#include "platform/host/terminal_modes.h"

// ncurses' macros clash with ordinary names.
#undef clear
#undef erase
#undef move
#undef refresh

namespace platform::host {
namespace {

// PC colour number (0..7) to the curses colour of the same hue.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBrightBit = 0x08;

// Makes the C library's wide characters UTF-8, which ncursesw needs for
// the glyphs, without touching number formats and the like.
void useUtf8Characters() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
    return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
}

}  // namespace

struct TerminalRenderer::Screen {
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool sixteenColours = false;
  bool colours = false;
  int rows = 0;
  int columns = 0;
  std::array<wchar_t, 256> glyphs{};
};

TerminalRenderer::TerminalRenderer(int outputFd) : outputFd_(outputFd) {}

TerminalRenderer::~TerminalRenderer() {
  stop();
}

bool TerminalRenderer::start() {
  if (screen_ || !isatty(outputFd_)) return false;
  useUtf8Characters();
  auto s = std::make_unique<Screen>();
  const int outFd = dup(outputFd_);
  if (outFd < 0) return false;
  s->out = fdopen(outFd, "w");
  // ncurses wants an input stream; the keys are read elsewhere, so it gets
  // one that never has any.
  s->in = std::fopen("/dev/null", "r");
  if (s->out == nullptr || s->in == nullptr) {
    if (s->out != nullptr)
      std::fclose(s->out);
    else
      close(outFd);
    if (s->in != nullptr) std::fclose(s->in);
    return false;
  }
  // So that a fatal signal, which leaves no time for ncurses, still gives
  // the terminal its mode back.
  rememberTerminalMode(outputFd_);
  s->screen = newterm(nullptr, s->out, s->in);
  if (s->screen == nullptr) {
    std::fclose(s->out);
    std::fclose(s->in);
    return false;
  }
  set_term(s->screen);
  raw();
  noecho();
  nonl();
  typeahead(-1);
  // An xterm sends Alt with a letter as the letter with its eighth bit set
  // (as UTF-8: Alt-C is "ã"), which no key decoder can tell from a typed
  // character; with its meta mode off it sends Esc and the letter, as the
  // sysop's Alt keys need. Back on at the end, as an xterm starts.
  meta(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    s->colours = true;
    s->sixteenColours = COLORS >= 16 && COLOR_PAIRS >= 129;
    const int foregrounds = s->sixteenColours ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        const int pair = 1 + bg * foregrounds + fg;
        if (pair >= COLOR_PAIRS) continue;
        const short fgColour =
            static_cast<short>(kCursesColour[static_cast<std::size_t>(fg & 7)] + (fg & 8));
        init_pair(static_cast<short>(pair), fgColour, kCursesColour[static_cast<std::size_t>(bg)]);
      }
    }
  }
  for (int b = 0; b < 256; ++b) {
    s->glyphs[static_cast<std::size_t>(b)] =
        static_cast<wchar_t>(console::cp437ToUnicode(static_cast<std::uint8_t>(b)));
  }
  getmaxyx(stdscr, s->rows, s->columns);

  // What a fatal signal writes before dying: colours off, cursor on, meta
  // mode back on, out of the alternate screen.
  std::string reset = "\x1b[0m\x1b[?25h";
  for (const char* name : {"smm", "rmcup"}) {
    if (const char* cap = tigetstr(name); cap != nullptr && cap != reinterpret_cast<char*>(-1)) {
      reset += cap;
    }
  }
  reset += "\r\n";
  setEmergencyReset(outputFd_, reset);
  installFatalSignalRestore();

  screen_ = std::move(s);
  render(true);
  return true;
}

bool TerminalRenderer::behind() const {
  return console::changeCount() != drawnChanges_;
}

void TerminalRenderer::render(bool force) {
  if (!screen_) return;
  Screen& s = *screen_;
  set_term(s.screen);
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != s.rows || size.ws_col != s.columns)) {
    resizeterm(size.ws_row, size.ws_col);
    s.rows = size.ws_row;
    s.columns = size.ws_col;
    force = true;
  }
  const std::uint64_t changes = console::changeCount();
  if (!force && changes == drawnChanges_) return;
  drawnChanges_ = changes;

  const int rows = std::min(console::screenRows(), s.rows);
  const int columns = std::min(console::kColumns, s.columns);
  for (int row = 0; row < rows; ++row) {
    const console::Row cells = console::readRow(row + 1);
    for (int column = 0; column < columns; ++column) {
      const console::Cell cell = cells[static_cast<std::size_t>(column)];
      const int fg = cell.attribute & 0x0F;
      const int bg = (cell.attribute >> 4) & 0x07;
      attr_t attributes = A_NORMAL;
      short pair = 0;
      if (s.colours) {
        const int foregrounds = s.sixteenColours ? 16 : 8;
        const int index = 1 + bg * foregrounds + (s.sixteenColours ? fg : fg & 7);
        pair = index < COLOR_PAIRS ? static_cast<short>(index) : 0;
        if (!s.sixteenColours && (fg & kBrightBit) != 0) attributes |= A_BOLD;
      } else {
        if ((fg & kBrightBit) != 0) attributes |= A_BOLD;
        if (bg != 0 && fg == 0) attributes |= A_REVERSE;
      }
      if ((cell.attribute & kBlinkBit) != 0) attributes |= A_BLINK;
      const wchar_t text[2] = {s.glyphs[cell.character], L'\0'};
      cchar_t wide{};
      setcchar(&wide, text, attributes, pair, nullptr);
      mvwadd_wch(stdscr, row, column, &wide);
    }
  }
  // A terminal taller than the screen keeps nothing below it (rows left
  // from 50-line mode after a mode set).
  if (rows < s.rows) {
    wmove(stdscr, rows, 0);
    wclrtobot(stdscr);
  }
  const int cursorRow = bios::cursorRow();
  const int cursorColumn = bios::cursorColumn();
  const bool visible = !bios::cursorHidden() && cursorRow < s.rows && cursorColumn < s.columns;
  curs_set(visible ? 1 : 0);
  if (visible) wmove(stdscr, cursorRow, cursorColumn);
  wrefresh(stdscr);
}

std::string terminalTypeProblem() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set; set it to the terminal's type (TERM=xterm-256color, say)";
  }
  return std::string("this system has no description of the terminal type TERM=") + term +
         " (Debian's ncurses-term has more; or use TERM=xterm-256color)";
}

void TerminalRenderer::bell() {
  if (!screen_) return;
  set_term(screen_->screen);
  beep();
  // The bell waits in ncurses' output until the next refresh, which a bell
  // that changes no cell (the caller's wake-up bell, a key's beep) would
  // never bring: a refresh with nothing to draw sends it now.
  wrefresh(stdscr);
}

void TerminalRenderer::stop() {
  if (!screen_) return;
  Screen& s = *screen_;
  set_term(s.screen);
  curs_set(1);
  meta(stdscr, TRUE);
  endwin();
  delscreen(s.screen);
  std::fclose(s.out);
  std::fclose(s.in);
  setEmergencyReset(-1, {});
  screen_.reset();
  writeFinalScreen();
}

// Leaving the alternate screen takes the door's last words (the help
// screen, a start-up error, the goodbye line) with it, so the rows in use
// are printed again as plain text on the ordinary screen. Only the window's:
// rows above it (a status bar) are the sysop's furniture, not words, and
// stay blank, so every row keeps its place.
void TerminalRenderer::writeFinalScreen() const {
  const console::Window window = console::window();
  int lastRow = 0;
  std::array<std::string, console::kMaxRows> lines;
  const int bottom = std::min(window.bottom, console::screenRows());
  for (int row = window.top; row <= bottom; ++row) {
    const console::Row cells = console::readRow(row);
    std::size_t used = cells.size();
    while (used > 0 && (cells[used - 1].character == ' ' || cells[used - 1].character == 0)) --used;
    std::string& line = lines[static_cast<std::size_t>(row - 1)];
    for (std::size_t i = 0; i < used; ++i) console::appendCp437AsUtf8(line, cells[i].character);
    if (used > 0) lastRow = row;
  }
  std::string text;
  for (int row = 0; row < lastRow; ++row) {
    text += lines[static_cast<std::size_t>(row)];
    text += "\r\n";
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(outputFd_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace platform::host
