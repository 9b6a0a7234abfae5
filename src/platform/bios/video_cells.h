#pragma once
// The cells of the text video memory: 80 columns by 25 rows (43 or 50 in
// the 8x8 font), each a character and an attribute, and the console window
// that teletype output keeps to. Coordinates are 1-based and absolute.

#include <array>
#include <cstdint>

namespace platform::bios {

inline constexpr int kColumns = 80;
inline constexpr int kMaxRows = 50;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

using Row = std::array<Cell, kColumns>;

struct Window {
  int left = 1, top = 1, right = kColumns, bottom = 25;  // absolute, inclusive
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

}  // namespace platform::bios
