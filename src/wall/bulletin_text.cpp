/*
 * Ranks the tallies and lays them out as text. insert keeps the thirty slots sorted after each
 * tally, so bulletinFile works after any number of them, even none. Both forms consist of a
 * banner, fifteen rows of two ranks each and a closing frame, and share the number and name
 * helpers. The layout itself is drawn separately for each form, so a change to one has to be
 * repeated in the other.
 */
#include "wall/bulletin_text.h"

#include <charconv>

#include "door/io/outside_text.h"

namespace wall {
namespace {

constexpr std::size_t kNameColumns = 20;
constexpr std::size_t kRowsPerColumn = 15;
// A framed line is four columns of border, these 71 and four more, 79 in all; the banner's framed
// lines are drawn to the same width.
constexpr std::size_t kFrameWidth = 71;
constexpr std::string_view kDarkGrey = "\x1b[1;30m";

std::string rep(std::size_t n, char c) {
  return std::string(n, c);
}

std::string decimal(long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

std::string number(long value, std::size_t width, BulletinMode mode) {
  return formatBulletinNumber(decimal(value), width, mode);
}

// The program's name centred between the frame's end pieces.
std::string nameInFrame() {
  const std::string_view name = "korvali v" KORVALI_VERSION;
  const std::string_view shown = name.substr(0, kFrameWidth);
  // The cut above keeps these unsigned subtractions from wrapping. An odd remainder goes to the
  // right: a name of 14 characters leaves 57, so 28 spaces before and 29 after.
  const std::size_t before = (kFrameWidth - shown.size()) / 2;
  return "\xb3 \xb3\xb3" + rep(before, ' ') + std::string(shown) +
         rep(kFrameWidth - before - shown.size(), ' ') + "\xb3\xb3 \xb3";
}

std::string ansiRankRow(const BulletinRanking& r, std::size_t k) {
  constexpr auto m = BulletinMode::kAnsi;
  const UserTally& left = r.slot(k);
  // k runs 1..15, so the right half shows ranks 16..30: row 1 pairs rank 1 with rank 16.
  const UserTally& right = r.slot(k + kRowsPerColumn);
  // The number and name helpers leave their own colours switched on, so each closing bracket
  // starts with a reset to cyan.
  return "  \x1b[0;36m[" + number(static_cast<long>(k), 2, m) +
         "\x1b[0;36m]\x1b[1;30m\xfa\x1b[0;36m[\x1b[1m" + bulletinNameField(left.name, m) +
         "\x1b[0;36m] [" + number(left.count, 5, m) + "\x1b[0;36m]" + "     [\x1b[1m" +
         number(static_cast<long>(k + kRowsPerColumn), 2, m) +
         "\x1b[0;36m]\x1b[1;30m\xfa\x1b[0;36m[\x1b[1m" + bulletinNameField(right.name, m) +
         "\x1b[0;36m] [" + number(right.count, 5, m) + "\x1b[0;36m]";
}

std::string plainRankRow(const BulletinRanking& r, std::size_t k) {
  constexpr auto m = BulletinMode::kPlain;
  const UserTally& left = r.slot(k);
  const UserTally& right = r.slot(k + kRowsPerColumn);
  return "  [" + number(static_cast<long>(k), 2, m) + "]\xfa[" + bulletinNameField(left.name, m) +
         "] [" + number(left.count, 5, m) + "]" + "     [" +
         number(static_cast<long>(k + kRowsPerColumn), 2, m) + "]\xfa[" +
         bulletinNameField(right.name, m) + "] [" + number(right.count, 5, m) + "]";
}

void addLine(std::string& file, const std::string& line) {
  file += line;
  file += "\r\n";
}

std::string ansiFile(const BulletinRanking& r) {
  std::string f;
  addLine(f, "\x1b[40m\x1b[2J\x1b[11C\x1b[0;31m\xdc\x1b[20C\xdc\xdc\xdc");
  addLine(f,
          "\x1b[1;30m\xda\x1b[0;31m\xdc\xdf\xdf\xdf\xdc\x1b[1;30m\xc4\xc4\xc4\xc4\x1b[0;31m"
          "\xde\xdd\xdf\xdc\x1b[1;30m" +
              rep(7, '\xc4') +
              "\x1b[0;31m\xdc\xdf\xdf\xdf\xdc\x1b[1;30m\xc4\xc4\xc4\xc4\x1b[0;31m\xdc\xdf"
              "\x1b[1;30m\xc4\xc4\xc4\x1b[0;31m\xdf"
              "\x1b[1;30m" +
              rep(39, '\xc4') + "\xbf\xda\xc4\xbf");
  addLine(f,
          "\xb0\xb1\xb2\xdb\xb1\x1b[0;31m\xdb\x1b[1;30m\xb1\xb2\xdb\xdb\xdb\xdb\xb2\xb1\x1b[0;31m"
          "\xdb\x1b[1;30m\xb1\xb2" +
              rep(7, '\xdb') + "\xb2\xb1\x1b[0;31m\xdb\x1b[1;30m\xb1\xb2" + rep(6, '\xdb') +
              "\x1b[47m\xdb\xb2\xb1\xb0"
              " \x1b[0;31;47mTOP WALL WRITERS BULLETIN \x1b[1;30m\xb0\xb1\xb2\xdb\x1b[40m" +
              rep(6, '\xdb') + "\xb2\xb1\xb0");
  addLine(f,
          "\xc0\xc4\xd9\xc0\xc4\x1b[0;31m\xde\xdd\x1b[1;30m\xc4\xc4\x1b[0;31m\xdc\xdf\x1b[1;30m"
          "\xc4\xc4\xc4\xc4\x1b[0;31m\xdf\xdc\x1b[1;30m\xc4\xc4\x1b[0;31m\xde\xdd\x1b[1;30m"
          "\xc4\xc4\xc4\xc4\xc4\x1b[0;31m\xdf\xdc\xdc\xdf"
          "\x1b[1;30m" +
              rep(45, '\xc4') + "\xd9\xc0\xc4\xd9");
  addLine(f, "\x1b[6C\x1b[0;31m\xdf\xdc\xdf\x1b[8C\xdf\xdf\xdf");
  for (std::size_t k = 1; k <= kRowsPerColumn; ++k) addLine(f, ansiRankRow(r, k));
  addLine(f, "\x1b[1;30m\xda\xc4\xbf\xda" + rep(kFrameWidth, '\xc4') + "\xbf\xda\xc4\xbf");
  addLine(f, std::string(kDarkGrey) + nameInFrame());
  // Ends with the colours reset and the cursor at the left edge, so text shown next does not
  // inherit the dark grey.
  addLine(f, "\xc0\xc4\xd9\xc0" + rep(kFrameWidth, '\xc4') + "\xd9\xc0\xc4\xd9\x1b[0m\x1b[255D");
  return f;
}

// Holds no escape codes, but its box and block characters are still bytes above 0x7F.
std::string plainFile(const BulletinRanking& r) {
  std::string f;
  addLine(f, rep(11, ' ') + "\xdc" + rep(20, ' ') + "\xdc\xdc\xdc");
  addLine(f, "\xda\xdc\xdf\xdf\xdf\xdc\xc4\xc4\xc4\xc4\xde\xdd\xdf" + rep(9, '\xc4') +
                 "\xdf\xdf\xdf\xdc\xc4\xc4\xc4\xc4\xc4\xdf\xc4\xc4\xc4\xdf" + rep(39, '\xc4') +
                 "\xbf\xda\xc4\xbf");
  addLine(f, "\xb3 \xb3\xb3 \xdb    \xdb" + rep(14, ' ') + "\xdb" + rep(21, ' ') +
                 "TOP WALL WRITERS BULLETIN   \xb3\xb3 \xb3");
  addLine(f,
          "\xc0\xc4\xd9\xc0\xc4\xde\xdd\xc4\xc4\xdc\xdf\xc4\xc4\xc4\xc4\xc4\xdc\xc4\xc4\xde\xdd"
          "\xc4\xc4\xc4\xc4\xc4\xdf\xdc\xdc" +
              rep(46, '\xc4') + "\xd9\xc0\xc4\xd9");
  addLine(f, rep(6, ' ') + "\xdf\xdc\xdf" + rep(8, ' ') + "\xdf\xdf\xdf");
  for (std::size_t k = 1; k <= kRowsPerColumn; ++k) addLine(f, plainRankRow(r, k));
  addLine(f, "\xda\xc4\xbf\xda" + rep(kFrameWidth, '\xc4') + "\xbf\xda\xc4\xbf");
  addLine(f, nameInFrame());
  addLine(f, "\xc0\xc4\xd9\xc0" + rep(kFrameWidth, '\xc4') + "\xd9\xc0\xc4\xd9");
  return f;
}

}  // namespace

void BulletinRanking::insert(const UserTally& tally) {
  for (std::size_t i = 0; i < kRankedSlots; ++i) {
    // Less-or-equal puts a tie above the earlier record: with counts 9, 5, 0 a new 5 takes the
    // second slot and gives 9, 5, 5. A tally below all thirty slots matches nowhere and is
    // dropped.
    if (slots_[i].count <= tally.count) {
      // Shifts from the bottom up, so no slot is overwritten before it is copied; the last one
      // falls off.
      for (std::size_t j = kRankedSlots - 1; j > i; --j) slots_[j] = slots_[j - 1];
      slots_[i] = tally;
      return;
    }
  }
}

std::string formatBulletinNumber(std::string_view s, std::size_t width, BulletinMode mode) {
  const bool ansi = mode == BulletinMode::kAnsi;
  // A zero shows as padding alone, so an unused slot's count reads ooooo.
  if (s == "0") return (ansi ? std::string(kDarkGrey) : std::string()) + rep(width, 'o');
  // A number too wide is kept whole: 123456 in width 5 makes the row one column longer.
  if (s.size() >= width) return (ansi ? "\x1b[1;36m" : "") + std::string(s);
  // 42 in width 5 becomes ooo42. The second code changes only the colour, so the bold set with the
  // dark grey stays on for the digits.
  if (ansi)
    return std::string(kDarkGrey) + rep(width - s.size(), 'o') + "\x1b[36m" + std::string(s);
  return rep(width - s.size(), 'o') + std::string(s);
}

std::string bulletinNameField(std::string_view name, BulletinMode mode) {
  const std::string_view cut = name.substr(0, kNameColumns);
  std::string field = door::io::harmlessText(cut);
  if (mode == BulletinMode::kAnsi) field += kDarkGrey;
  // Counts from the cut name, not from the filtered text, so the field is 20 columns wide only
  // while harmlessText returns as many characters as it is given.
  field.append(kNameColumns - cut.size(), '\xfa');
  return field;
}

std::string bulletinFile(const BulletinRanking& ranking, BulletinMode mode) {
  return mode == BulletinMode::kAnsi ? ansiFile(ranking) : plainFile(ranking);
}

}  // namespace wall
