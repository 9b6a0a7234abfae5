/*
 * Builds the wall's screen texts as strings with colour codes inside; nothing here writes to the
 * screen. wallLine puts a record together with fillDots and formatWallCount, so their widths have
 * to fit each other. Names and liners pass through harmlessText before they join a line, while the
 * settings go in as they are. FanaticPick takes the tallies one by one, and its result is meant
 * for fanaticLine.
 */
#include "wall/render_text.h"

#include <charconv>

#include "door/io/outside_text.h"

namespace wall {
namespace {

constexpr int kFrameInner = 77;
constexpr char kHorizontal = '\xc4';
constexpr char kVertical = '\xb3';
constexpr char kDot = '\xfa';

// The longest value, -32768, needs six characters, so the buffer is large enough for any count.
std::string decimal(std::int16_t value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string frameTop() {
  return '\xda' + std::string(kFrameInner, kHorizontal) + '\xbf';
}
std::string frameMiddle() {
  return kVertical + std::string(kFrameInner, ' ') + kVertical;
}
std::string frameBottom() {
  return '\xc0' + std::string(kFrameInner, kHorizontal) + '\xd9';
}
// 7 + 1 + 61 + 1 + 7 fills the 77 inner columns; the field between the brackets covers columns 10
// to 70.
std::string framePrompt() {
  return kVertical + std::string(7, ' ') + '[' + std::string(61, ' ') + ']' + std::string(7, ' ') +
         kVertical;
}

std::string fillDots(std::string_view liner, int n, const ControlSettings& settings) {
  std::string text(liner);
  text += settings.colour3.view();
  if (n >= 1) text.append(static_cast<std::size_t>(n), kDot);
  return text;
}

// Zero gives five places in colour3 alone. 105 gives colour3, "oo", colour1, "1o5": the padding is
// counted from the digits, before colour codes are added.
std::string formatWallCount(std::int16_t value, const ControlSettings& settings) {
  std::string s = decimal(value);
  if (s == "0") return settings.colour3.str() + "ooooo";
  for (char& c : s) {
    if (c == '0') c = 'o';
  }
  std::string text = settings.colour3.str();
  if (s.size() < 5) text.append(5 - s.size(), 'o');
  text += settings.colour1.view();
  text += s;
  return text;
}

std::string wallLine(const WallRecord& record, const ControlSettings& s) {
  // Name, liner and dots share 67 columns so that the counters line up: a name of 10 and a liner
  // of 40 leave 17 dots. Long pairs go negative, as 30 and 60 give -23, and fillDots then adds no
  // dots.
  const int dots =
      67 - static_cast<int>(record.name.size()) - static_cast<int>(record.liner.size());
  std::string line;
  line += s.colour2.view();
  line += s.leftBracket.view();
  line += s.colour1.view();
  line += door::io::harmlessText(record.name.view());
  line += s.colour2.view();
  line += " \xed ";
  line += s.colour1.view();
  line += fillDots(door::io::harmlessText(record.liner.view()), dots, s);
  line += s.colour2.view();
  line += s.rightBracket.view();
  line += s.leftBracket.view();
  line += s.colour1.view();
  line += formatWallCount(record.times, s);
  line += s.colour2.view();
  line += s.rightBracket.view();
  return line;
}

void FanaticPick::consider(const UserTally& tally) {
  // Strictly greater keeps the first of equal counts; starting from 0, it also passes over zero
  // and negative ones.
  if (tally.count > count_) {
    count_ = tally.count;
    name_ = tally.name;
    chosen_ = true;
  }
}

std::string fanaticLine(std::string_view name, std::int16_t count, const ControlSettings& s) {
  std::string line = "|15Most Fanatic Writer : ";
  line += s.colour2.view();
  line += s.leftBracket.view();
  line += s.colour1.view();
  line += door::io::harmlessText(name);
  line += s.colour2.view();
  line += s.rightBracket.view();
  line += "|15 With ";
  line += s.colour2.view();
  line += s.leftBracket.view();
  line += s.colour1.view();
  line += decimal(count);
  line += s.colour2.view();
  line += s.rightBracket.view();
  line += "|15 Times!";
  return line;
}

std::string bannerText() {
  return "|15korvali |07v" KORVALI_VERSION;
}

std::string questionText(const ControlSettings& s) {
  std::string text = "|15Do You Want To Add A Liner? ";
  text += s.colour2.view();
  text += s.leftBracket.view();
  text += "|15y/N";
  text += s.colour2.view();
  text += s.rightBracket.view();
  text += "|15 :";
  return text;
}

std::string anonymityQuestionText(const ControlSettings& s) {
  std::string text = "|15Save This Message Anonymous ? ";
  text += s.colour2.view();
  text += s.leftBracket.view();
  text += s.colour1.view();
  text += "y/N";
  text += s.colour2.view();
  text += s.rightBracket.view();
  text += s.colour1.view();
  return text;
}

std::string goodbyeText(const ControlSettings& s) {
  std::string text = s.colour3.str();
  text += "\xfe";
  text += s.colour1.view();
  text += " Thanx For Using Just Another Neon Cartograph Quality Product!";
  return text;
}

}  // namespace wall
