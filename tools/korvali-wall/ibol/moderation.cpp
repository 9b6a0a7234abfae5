/*
 * Makes post text fit for the wall and checks names against the twit list. cleanPostText takes out
 * terminal sequences and the colour codes the door does not translate; wallEntry then fits an
 * author and a liner into a record, or says what was missing. folded gives the form in which
 * names, boards and config keys are compared, and TwitList stores and looks up its entries in that
 * form. Lengths are counted in CP437 bytes, so UTF-8 has to be converted before anything is cut.
 */
#include "ibol/moderation.h"

#include <algorithm>

#include "korvali-wall/wall_text.h"
#include "wall/tally.h"

namespace ibol {
namespace {

constexpr std::size_t kMinNameWidth = 6;

bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool upperOrDigit(char c) {
  return digit(c) || (c >= 'A' && c <= 'Z');
}
bool hex(char c) {
  return digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The at codes the door translates: 00..07, 10..17, 20..27.
bool doorAtCode(char a, char b) {
  return a >= '0' && a <= '2' && b >= '0' && b <= '7';
}

// Each UTF-8 character as its CP437 glyph, '?' for one without.
std::string fromUtf8(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three. A stray continuation
    // byte, 0x80 to 0xBF, counts as one and becomes '?'.
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 1;
    // A character cut off at the end of the text must not reach past it.
    length = std::min(length, text.size() - i);
    if (length == 1) {
      out += lead < 0x80 ? static_cast<char>(lead) : '?';
    } else {
      const auto glyph = korvali_wall::utf8ToCp437(text.substr(i, length));
      out += glyph && glyph->size() == 1 ? *glyph : std::string("?");
    }
    i += length;
  }
  return out;
}

// A colour code cut by the length limit, at the end of text.
std::size_t partialCodeLength(std::string_view t) {
  // For "abc|1" the result is 2, so "|1" goes, while the whole code in "abc|15" gives 0 and stays.
  // A lone '|' or '@' at the end goes too, whether or not the text was cut.
  const std::size_t n = t.size();
  if (n >= 1 && (t[n - 1] == '|' || t[n - 1] == '@')) return 1;
  if (n >= 2 && t[n - 2] == '|' && digit(t[n - 1])) return 2;
  if (n >= 2 && t[n - 2] == '@' && (t[n - 1] == 'X' || t[n - 1] == 'x')) return 2;
  if (n >= 3 && t[n - 3] == '@' && (t[n - 2] == 'X' || t[n - 2] == 'x') && digit(t[n - 1]))
    return 3;
  return 0;
}

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string cleanPostText(std::string_view raw, bool utf8) {
  const std::string text = utf8 ? fromUtf8(raw) : std::string(raw);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\x1b') {
      // Esc and the sequence it starts: "[" parameters and a final byte,
      // or one byte.
      ++i;
      if (i < text.size() && text[i] == '[') {
        ++i;
        // Skips up to the final byte, 0x40 to 0x7E, and the step after the loop takes that byte:
        // Esc "[1;31m" goes whole. An unfinished sequence takes the rest of the text with it.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) < 0x40 ||
                                   static_cast<unsigned char>(text[i]) > 0x7E)) {
          ++i;
        }
      }
      if (i < text.size()) ++i;
      continue;
    }
    // Dropped without a blank in their place. Other control bytes, such as a tab, pass through.
    if (c == '\0' || c == '\b' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '|' && i + 2 < text.size() && upperOrDigit(text[i + 1]) && upperOrDigit(text[i + 2])) {
      // Codes |00 to |59 stay and others, such as |CL, go. For a kept code just the '|' is copied
      // in this turn, and its digits follow as plain characters.
      const bool doorCode = text[i + 1] >= '0' && text[i + 1] <= '5' && digit(text[i + 2]);
      if (!doorCode) {
        i += 3;
        continue;
      }
    }
    // "@X1F" is dropped because F is above 7, while "@X17" is a door code and stays.
    if (c == '@' && i + 3 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x') &&
        hex(text[i + 2]) && hex(text[i + 3]) && !doorAtCode(text[i + 2], text[i + 3])) {
      i += 4;
      continue;
    }
    out += c;
    ++i;
  }
  return std::string(trimmedBlanks(out));
}

// The author is cleaned here, but the text is just cut and trimmed, so cleanPostText is a step for
// the caller to take first.
WallEntry wallEntry(std::string_view author, std::string_view text) {
  WallEntry entry;
  std::string name = cleanPostText(author, false);
  // A name never holds control bytes: the drop file's never does.
  std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  // Trimmed again because a removed control byte can bare a blank: a tab, a blank and "Bob" would
  // otherwise keep the blank.
  name = std::string(trimmedBlanks(name));
  if (name.empty()) {
    entry.error = "nothing left of the Author name";
    return entry;
  }
  name.resize(std::min(name.size(), base::CountedString<30>::kCapacity));
  // The room for the liner depends on the name, so the name is cut to its final length first.
  const std::size_t limit = wall::longestLinerFor(name);
  std::string liner(text.substr(0, std::min(text.size(), limit)));
  // The cut may have split a colour code, so its remains go before the blanks are trimmed.
  liner.resize(liner.size() - partialCodeLength(liner));
  liner = std::string(trimmedBlanks(liner));
  if (liner.empty()) {
    entry.error = "nothing left of the liner";
    return entry;
  }
  // "Bob" is stored with three blanks after it. Code that looks the record up by name has to use
  // this padded form.
  if (name.size() < kMinNameWidth) name.resize(kMinNameWidth, ' ');
  entry.record.name = std::string_view(name);
  entry.record.liner = std::string_view(liner);
  entry.record.times = 0;
  return entry;
}

std::string folded(std::string_view text) {
  std::string out(trimmedBlanks(text));
  for (char& c : out) {
    // Changes ASCII letters alone; CP437 letters from 0x80 up keep their case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void TwitList::add(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\t')) line.remove_suffix(1);
  const std::string entry = folded(line);
  // An empty entry would match an empty name, so blank lines are not stored.
  if (entry.empty() || entry.front() == '#' || entry.front() == ';') return;
  entries_.push_back(entry);
}

bool TwitList::has(std::string_view nameOrBoard) const {
  const std::string key = folded(nameOrBoard);
  // The whole name has to match: an entry "bob" does not catch "bobby".
  return std::find(entries_.begin(), entries_.end(), key) != entries_.end();
}

}  // namespace ibol
