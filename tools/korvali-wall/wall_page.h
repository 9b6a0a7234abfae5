#pragma once
// The wall as a web page: one self-contained HTML5 file (inline style, no
// script, nothing fetched) that shows the frame, the liners and the most
// fanatic writer as a caller sees them, with an optional table of the top
// writers. Every text from the files reaches the page through one escaping
// step, so a liner holding markup shows as that markup's characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wall/control_file.h"
#include "wall/records.h"

namespace korvali_wall {

// One character cell as the door draws it: a CP437 byte and a PC text
// attribute (foreground in bits 0-3, background 4-6, blink 7).
struct Cell {
  char glyph = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// The door's text (colour codes and all) as the cells it puts on screen,
// starting from light grey on black. Colour codes set the attribute; any
// other escape sequence from the sysop's settings is dropped.
std::vector<Cell> textCells(std::string_view doorText);

// Text with the characters that HTML gives a meaning (&, <, >, ", ')
// written as character references.
std::string escapeHtml(std::string_view utf8);

struct WallPage {
  std::span<const wall::WallRecord> liners;
  // The fanatic pick comes from the whole tally; the table, when wanted,
  // ranks it as the bulletin does.
  std::span<const wall::UserTally> tally;
  bool topWriters = false;
  wall::ControlSettings settings;
};

std::string wallPageHtml(const WallPage& page);

}  // namespace korvali_wall
