#pragma once
// What a liner from another board becomes before it goes on the wall: the
// wall's code page, only the colour codes the door translates, nothing the
// door's own line input would not take, and no longer than a caller of
// this board could type it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wall/records.h"

namespace ibol {

// Text from a post as the wall's CP437: UTF-8 (when the post says so) as
// CP437 glyphs, '?' for a character without one; ANSI escape sequences,
// NUL, backspace, CR, LF and Esc removed; pipe codes other than "|00" to
// "|59" ("|" and two upper-case letters or digits) and "@X" codes the door
// does not translate removed. Other control bytes stay, as the door shows
// a caller's.
std::string cleanPostText(std::string_view text, bool utf8);

struct WallEntry {
  wall::WallRecord record;
  std::string error;  // why there is no entry
};

// The wall record of a foreign liner: the author as a caller's name (blanks
// to six characters, at most 30), the liner cut to what the door's input
// takes after that name (67 less the name, at most 60), without a colour
// code cut in half; times 0, since the writer is not this board's caller.
WallEntry wallEntry(std::string_view author, std::string_view text);

// Names and boards, one a line (blank lines and lines starting with '#' or
// ';' ignored), matched without regard to case or outer blanks.
class TwitList {
 public:
  void add(std::string_view line);
  bool has(std::string_view nameOrBoard) const;

 private:
  std::vector<std::string> entries_;
};

// The text folded for comparison: ASCII letters in lower case, outer blanks
// removed.
std::string folded(std::string_view text);

}  // namespace ibol
