#pragma once
// A terminal screen as the far end of a line sees it: the bytes a program
// sends are fed to a terminal emulator (libvterm), CP437 mapped to Unicode
// first as a BBS caller's terminal does. Rows and columns count from 1.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace test_support {

enum class Charset { kCp437, kUtf8 };

struct TerminalCell {
  std::string text = " ";  // the glyph, UTF-8
  int foreground = 7;      // ANSI colour index 0..15; 7 when default
  int background = 0;      // ANSI colour index 0..15; 0 when default
  bool defaultForeground = true;
  bool defaultBackground = true;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  // The PC text attribute that the cell shows: PC colour numbers (ANSI
  // index through 04261537), bold adds 8 to the foreground, blink 128,
  // reverse swaps the two.
  std::uint8_t pcAttribute() const;
};

struct CursorPosition {
  int row = 1;
  int column = 1;
  bool operator==(const CursorPosition&) const = default;
};

class TerminalScreen {
 public:
  explicit TerminalScreen(int rows = 25, int columns = 80, Charset charset = Charset::kCp437);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Bytes in the order the program sent them; pieces may split anything.
  void feed(std::string_view bytes);

  int rows() const;
  int columns() const;
  // One row as UTF-8, trailing blanks dropped; empty outside the screen.
  std::string screenText(int row) const;
  // Every row, each followed by a newline (for failure messages).
  std::string text() const;
  bool contains(std::string_view utf8) const;
  TerminalCell cell(int row, int column) const;
  CursorPosition cursor() const;

  // What the terminal answers to queries (cursor position reports ...),
  // to be sent back to the program; cleared by taking.
  std::string takeReplies();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace test_support
