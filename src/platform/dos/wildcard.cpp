#include <string_view>
#include <vector>

#include "platform/dos/find.h"
#include "platform/dos/name_case.h"

namespace platform::dos {
namespace {

// For each position of the pattern: whether from there up to the next "."
// or its end it holds only "?". One pass from the end, so that the match
// below stays proportional to its table.
std::vector<char> onlyQuestionMarksToFieldEnd(std::string_view pattern) {
  std::vector<char> only(pattern.size() + 1, 1);
  for (std::size_t p = pattern.size(); p-- > 0;) {
    if (pattern[p] == '.') {
      only[p] = 1;
    } else {
      only[p] = pattern[p] == '?' && only[p + 1] ? 1 : 0;
    }
  }
  return only;
}

// "*" takes any run of characters, dots included; "?" takes one character
// other than ".", or none where the name's field ends and only "?" are
// left in the pattern's field ("FILE????.TXT" matches "FILE.TXT").
// A table over pattern and name positions, so that no pattern can make
// the match slow.
bool globMatch(std::string_view pattern, std::string_view name) {
  const std::size_t columns = name.size() + 1;
  std::vector<char> table((pattern.size() + 1) * columns, 0);
  const auto at = [&](std::size_t p, std::size_t n) -> char& { return table[p * columns + n]; };
  at(pattern.size(), name.size()) = 1;
  const std::vector<char> questionMarksOnly = onlyQuestionMarksToFieldEnd(pattern);
  for (std::size_t p = pattern.size(); p-- > 0;) {
    const char wanted = pattern[p];
    for (std::size_t n = name.size() + 1; n-- > 0;) {
      const bool atEnd = n == name.size();
      bool matches = false;
      if (wanted == '*') {
        matches = at(p + 1, n) || (!atEnd && at(p, n + 1));
      } else if (wanted == '?') {
        matches = (!atEnd && name[n] != '.' && at(p + 1, n + 1)) ||
                  ((atEnd || name[n] == '.') && questionMarksOnly[p] && at(p + 1, n));
      } else {
        matches = !atEnd && foldCase(wanted) == foldCase(name[n]) && at(p + 1, n + 1);
      }
      at(p, n) = matches ? 1 : 0;
    }
  }
  return at(0, 0) != 0;
}

}  // namespace

// Host names are at most 255 bytes; a longer pattern is refused so that
// the match table stays small whatever a caller passes.
constexpr std::size_t kMaxPatternLength = 1024;

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty() || name.empty()) return false;
  if (pattern.size() > kMaxPatternLength || name.size() > kMaxPatternLength) return false;
  // A name without an extension matches an extension of "*" ("*.*" matches
  // every name) and an empty one ("*." matches only such names).
  const bool nameHasDot = name.find('.') != std::string_view::npos;
  if (pattern.size() >= 2 && pattern.ends_with(".*") && !nameHasDot &&
      globMatch(pattern.substr(0, pattern.size() - 2), name)) {
    return true;
  }
  if (pattern.back() == '.' && pattern != "." && pattern != "..") {
    return !nameHasDot && globMatch(pattern.substr(0, pattern.size() - 1), name);
  }
  return globMatch(pattern, name);
}

}  // namespace platform::dos
