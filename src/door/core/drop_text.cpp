/*
 * Splits a drop file held in memory into lines and reads checked numbers, words and texts from
 * them by line number. The constructor does the splitting; a caller then has to get true from
 * require() before reading fields, because the lookups index the line list without a check. All
 * failures share one error string that keeps the first problem found, so a caller can read several
 * fields and look at ok() once at the end.
 */
#include "door/core/drop_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/control_chars.h"

namespace door::core {
namespace {

constexpr char kCtrlZ = 0x1A;

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

// Shown in an error: what the file held, cut short and with unprintable
// bytes replaced.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 20;
  std::string out = "\"";
  // Cutting comes before replacing, so a long field costs no more than 20 characters plus the dots
  // in the message.
  for (char c : text.substr(0, kShown)) {
    out += base::isTerminalControl(static_cast<std::uint8_t>(c)) ? '?' : c;
  }
  if (text.size() > kShown) out += "...";
  out += '"';
  return out;
}

}  // namespace

std::optional<std::int64_t> parseBoundedNumber(std::string_view text, std::int64_t low,
                                               std::int64_t high) {
  text = trimmed(text);
  // from_chars accepts a minus sign but no plus, so "+5" has to lose its sign first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test rejects trailing text: "12a" parses as 12 but stops at the "a". A number too
  // large for 64 bits fails through ec instead of wrapping.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

DropLines::DropLines(std::string_view fileName, std::span<const std::uint8_t> bytes)
    : fileName_(fileName) {
  // Checked before the copy, so an oversized file is never duplicated; the object is then left
  // with an error and no lines.
  if (bytes.size() > kMaxDropTextBytes) {
    error_ = fileName_ + " is larger than " + std::to_string(kMaxDropTextBytes) +
             " bytes: not a drop file";
    return;
  }
  // The entries of lines_ are views into this string. It must not change once they are made, and a
  // copied object would point into the original's text, which is why copying is deleted.
  content_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view all(content_);
  std::size_t start = 0;
  std::size_t at = 0;
  // The line being ended is not stored yet, so its 1-based number is lines_.size() + 1. An
  // overlong line is still stored, which keeps the count right for the rest of the loop.
  const auto endLine = [&](std::size_t end) {
    const std::string_view line = all.substr(start, end - start);
    if (line.size() > kMaxDropLineLength && error_.empty()) {
      error_ = fileName_ + ": line " + std::to_string(lines_.size() + 1) + " is longer than " +
               std::to_string(kMaxDropLineLength) + " characters";
    }
    lines_.push_back(line);
  };
  while (at < all.size() && all[at] != kCtrlZ) {
    const char c = all[at];
    if (c == '\0' && error_.empty()) {
      error_ = fileName_ + ": line " + std::to_string(lines_.size() + 1) +
               " holds a NUL byte: not a text drop file";
    }
    if (c == '\r' || c == '\n') {
      endLine(at);
      // CR LF has to be taken as one end: in "A\r\nB" the CR at 1 moves on to 3, where a step of 1
      // would add an empty line between A and B.
      at += (c == '\r' && at + 1 < all.size() && all[at + 1] == '\n') ? 2 : 1;
      start = at;
    } else {
      ++at;
    }
  }
  // Takes a last line that has no line end. "A\nB" and "A\nB\n" both give two lines, as nothing is
  // left over after the final LF.
  if (at > start) endLine(at);
  // After an error no partial result stays behind; count() is 0 and require() refuses.
  if (!error_.empty()) lines_.clear();
}

bool DropLines::require(std::span<const DropField> fields) {
  if (!ok()) return false;
  std::string missing;
  int first = 0;
  for (const DropField& f : fields) {
    if (static_cast<std::size_t>(f.line) <= lines_.size()) continue;
    if (first == 0) first = f.line;
    if (!missing.empty()) missing += ", ";
    missing += std::to_string(f.line) + " (" + std::string(f.what) + ")";
  }
  if (first == 0) return true;
  error_ = fileName_ + " has " + std::to_string(lines_.size()) + " line" +
           (lines_.size() == 1 ? "" : "s") + "; missing line" +
           (missing.find(',') == std::string::npos ? " " : "s ") + missing;
  return false;
}

void DropLines::fail(DropField field, std::string_view why) {
  // Later complaints are dropped so that the sysop sees the first cause. The field's line must
  // exist, because its text is quoted in the message.
  if (!error_.empty()) return;
  error_ = fileName_ + ": line " + std::to_string(field.line) + " (" + std::string(field.what) +
           "): " + quoted(text(field.line)) + " " + std::string(why);
}

std::optional<std::int64_t> DropLines::number(DropField field, std::int64_t low,
                                              std::int64_t high) {
  const auto value = parseBoundedNumber(text(field.line), low, high);
  if (!value) {
    fail(field, "is not a number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

std::string_view DropLines::text(DropField field) const {
  std::string_view t = text(field.line);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

std::optional<std::size_t> DropLines::word(DropField field,
                                           std::span<const std::string_view> words) {
  const std::string_view t = trimmed(text(field.line));
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (sameWord(t, words[i])) return i;
  }
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Puts " or " before the last word and commas between the others: three words read "a, b or
    // c", two read "a or b".
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list += words[i];
  }
  fail(field, "is not " + list);
  return std::nullopt;
}

}  // namespace door::core
