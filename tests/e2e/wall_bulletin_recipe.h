/*
 * Works out the exact CP437 bytes a bulletin file should hold for a given ranking, in the ANSI or
 * the plain form, so that a test can compare whole files for equality. expectedBulletin brings the
 * ranking to thirty slots, lays out the banner, fifteen rows of two entries and the footer as
 * separate lines, and then joins them. The helpers pad numbers, names and the version text to
 * fixed widths, because one column too many or too few would shift the rest of the row.
 */
#pragma once
// The expected bytes of both bulletin files, built line by line from the
// bulletin's recipes, independently of the program's own code.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wall_test {

struct Ranked {
  std::string name;  // empty for an empty slot
  int count = 0;
};

// n must not be negative: the cast would turn it into a huge size and the string constructor would
// throw.
inline std::string times(int n, char c) {
  return std::string(static_cast<std::size_t>(n), c);
}

// Rank or count padded with "o"; zero digits stay digits.
inline std::string bulletinNumber(int value, int width, bool ansi) {
  const std::string s = std::to_string(value);
  const int pad = width - static_cast<int>(s.size());
  // Zero shows no digit: in width 5 it gives "ooooo", which is also what an empty slot's count
  // looks like. The general case below would give "oooo0".
  if (value == 0) return (ansi ? "\x1b[1;30m" : "") + times(width, 'o');
  // A number as wide as its field, such as 16 in width 2, takes no padding and no padding colour;
  // a wider one is not cut.
  if (pad <= 0) return (ansi ? "\x1b[1;36m" : "") + s;
  // 7 in width 5 gives "oooo7". The second colour code sets only the colour, so the digits keep
  // the bold that came with the padding.
  return ansi ? "\x1b[1;30m" + times(pad, 'o') + "\x1b[36m" + s : times(pad, 'o') + s;
}

// Dave gets 16 fill characters, a longer name loses its tail, and an empty slot is fill
// throughout. In the ANSI form the colour code is written even when no fill follows it.
inline std::string bulletinName(const std::string& name, bool ansi) {
  const std::string cut = name.substr(0, 20);
  return cut + (ansi ? "\x1b[1;30m" : "") + times(20 - static_cast<int>(cut.size()), '\xfa');
}

// The frame line around the program's name and version.
inline std::string nameLine(std::string_view version) {
  const std::string text = "korvali v" + std::string(version);
  // The odd column goes to the right: a text of 12 characters leaves 59, so 29 blanks before it
  // and 30 after.
  const int before = (71 - static_cast<int>(text.size())) / 2;
  const int after = 71 - before - static_cast<int>(text.size());
  return "\xb3 \xb3\xb3" + times(before, ' ') + text + times(after, ' ') + "\xb3\xb3 \xb3";
}

// slots: up to 30 ranked entries, best first; the rest are empty.
inline std::string expectedBulletin(std::vector<Ranked> slots, bool ansi,
                                    std::string_view version) {
  // A short ranking gains empty entries here, which the row loops rely on when they index up to
  // slots[29].
  slots.resize(30);
  std::vector<std::string> lines;
  if (ansi) {
    lines.push_back("\x1b[40m\x1b[2J\x1b[11C\x1b[0;31m\xdc\x1b[20C\xdc\xdc\xdc");
    lines.push_back(
        std::string("\x1b[1;30m\xda\x1b[0;31m\xdc\xdf\xdf\xdf\xdc\x1b[1;30m\xc4\xc4\xc4\xc4") +
        "\x1b[0;31m\xde\xdd\xdf\xdc\x1b[1;30m" + times(7, '\xc4') +
        "\x1b[0;31m\xdc\xdf\xdf\xdf\xdc\x1b[1;30m\xc4\xc4\xc4\xc4\x1b[0;31m\xdc\xdf\x1b[1;30m" +
        "\xc4\xc4\xc4\x1b[0;31m\xdf" + "\x1b[1;30m" + times(39, '\xc4') + "\xbf\xda\xc4\xbf");
    lines.push_back(std::string("\xb0\xb1\xb2\xdb\xb1\x1b[0;31m\xdb\x1b[1;30m") +
                    "\xb1\xb2\xdb\xdb\xdb\xdb\xb2\xb1\x1b[0;31m\xdb\x1b[1;30m\xb1\xb2" +
                    times(7, '\xdb') + "\xb2\xb1\x1b[0;31m\xdb\x1b[1;30m\xb1\xb2" +
                    times(6, '\xdb') + "\x1b[47m\xdb\xb2\xb1\xb0" +
                    " \x1b[0;31;47mTOP WALL WRITERS BULLETIN \x1b[1;30m\xb0\xb1\xb2\xdb\x1b[40m" +
                    times(6, '\xdb') + "\xb2\xb1\xb0");
    lines.push_back(std::string("\xc0\xc4\xd9\xc0\xc4\x1b[0;31m\xde\xdd\x1b[1;30m\xc4\xc4") +
                    "\x1b[0;31m\xdc\xdf\x1b[1;30m\xc4\xc4\xc4\xc4\x1b[0;31m\xdf\xdc" +
                    "\x1b[1;30m\xc4\xc4\x1b[0;31m\xde\xdd\x1b[1;30m\xc4\xc4\xc4\xc4\xc4" +
                    "\x1b[0;31m\xdf\xdc\xdc\xdf" + "\x1b[1;30m" + times(45, '\xc4') +
                    "\xd9\xc0\xc4\xd9");
    lines.push_back("\x1b[6C\x1b[0;31m\xdf\xdc\xdf\x1b[8C\xdf\xdf\xdf");
    for (int k = 1; k <= 15; ++k) {
      // Ranks run down the page: row 1 pairs slots[0] with slots[15], ranks 1 and 16, and row 15
      // pairs slots[14] with slots[29].
      const Ranked& a = slots[static_cast<std::size_t>(k - 1)];
      const Ranked& b = slots[static_cast<std::size_t>(k + 14)];
      lines.push_back("  \x1b[0;36m[" + bulletinNumber(k, 2, true) +
                      "\x1b[0;36m]\x1b[1;30m\xfa\x1b[0;36m[\x1b[1m" + bulletinName(a.name, true) +
                      "\x1b[0;36m] [" + bulletinNumber(a.count, 5, true) + "\x1b[0;36m]" +
                      "     [\x1b[1m" + bulletinNumber(k + 15, 2, true) +
                      "\x1b[0;36m]\x1b[1;30m\xfa\x1b[0;36m[\x1b[1m" + bulletinName(b.name, true) +
                      "\x1b[0;36m] [" + bulletinNumber(b.count, 5, true) + "\x1b[0;36m]");
    }
    lines.push_back("\x1b[1;30m\xda\xc4\xbf\xda" + times(71, '\xc4') + "\xbf\xda\xc4\xbf");
    lines.push_back("\x1b[1;30m" + nameLine(version));
    // The colour set on the line before still applies here. The closing codes reset it and move
    // the cursor back to the left edge.
    lines.push_back("\xc0\xc4\xd9\xc0" + times(71, '\xc4') + "\xd9\xc0\xc4\xd9\x1b[0m\x1b[255D");
  } else {
    lines.push_back(times(11, ' ') + "\xdc" + times(20, ' ') + "\xdc\xdc\xdc");
    // Not the ANSI row with its codes removed: columns 14, 22 and 31 hold \xc4 here and \xdc
    // there, so neither form can be derived from the other.
    lines.push_back("\xda\xdc\xdf\xdf\xdf\xdc\xc4\xc4\xc4\xc4\xde\xdd\xdf" + times(9, '\xc4') +
                    "\xdf\xdf\xdf\xdc\xc4\xc4\xc4\xc4\xc4\xdf\xc4\xc4\xc4\xdf" + times(39, '\xc4') +
                    "\xbf\xda\xc4\xbf");
    lines.push_back("\xb3 \xb3\xb3 \xdb    \xdb" + times(14, ' ') + "\xdb" + times(21, ' ') +
                    "TOP WALL WRITERS BULLETIN   \xb3\xb3 \xb3");
    lines.push_back(std::string("\xc0\xc4\xd9\xc0\xc4\xde\xdd\xc4\xc4\xdc\xdf\xc4\xc4\xc4\xc4") +
                    "\xc4\xdc\xc4\xc4\xde\xdd\xc4\xc4\xc4\xc4\xc4\xdf\xdc\xdc" + times(46, '\xc4') +
                    "\xd9\xc0\xc4\xd9");
    lines.push_back(times(6, ' ') + "\xdf\xdc\xdf" + times(8, ' ') + "\xdf\xdf\xdf");
    for (int k = 1; k <= 15; ++k) {
      const Ranked& a = slots[static_cast<std::size_t>(k - 1)];
      const Ranked& b = slots[static_cast<std::size_t>(k + 14)];
      lines.push_back("  [" + bulletinNumber(k, 2, false) + "]\xfa[" + bulletinName(a.name, false) +
                      "] [" + bulletinNumber(a.count, 5, false) + "]" + "     [" +
                      bulletinNumber(k + 15, 2, false) + "]\xfa[" + bulletinName(b.name, false) +
                      "] [" + bulletinNumber(b.count, 5, false) + "]");
    }
    lines.push_back("\xda\xc4\xbf\xda" + times(71, '\xc4') + "\xbf\xda\xc4\xbf");
    lines.push_back(nameLine(version));
    lines.push_back("\xc0\xc4\xd9\xc0" + times(71, '\xc4') + "\xd9\xc0\xc4\xd9");
  }
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

}  // namespace wall_test
