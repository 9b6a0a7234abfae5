#pragma once
// Shows the text console's cells on a terminal with ncursesw: CP437 glyphs
// as their Unicode equals, the 16 PC colours (bright ones as bold where the
// terminal has only 8), blink, and the hardware cursor at the console's
// cursor. Input is never read through ncurses (see key_input.h).

#include <cstdint>
#include <memory>
#include <string>

namespace platform::host {

class TerminalRenderer {
 public:
  explicit TerminalRenderer(int outputFd);
  ~TerminalRenderer();
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  // Takes over the terminal; false when that fails (not a terminal, no
  // terminal description).
  bool start();
  // Draws the cells when they changed since the last render (or always
  // when forced), following a change of the terminal's size.
  void render(bool force = false);
  // The screen changed since the last render.
  bool behind() const;
  void bell();
  // Gives the terminal back as it was, then prints the screen's rows in
  // use as plain text so the door's last words stay readable. Idempotent.
  void stop();

 private:
  struct Screen;
  void writeFinalScreen() const;
  int outputFd_;
  std::unique_ptr<Screen> screen_;
  std::uint64_t drawnChanges_ = 0;
};

// Why a terminal cannot be drawn on: TERM unset, or a type this system has
// no terminal description of (start() then fails on a terminal).
std::string terminalTypeProblem();

}  // namespace platform::host
