#pragma once
// The line-per-field drop files that boards of today write (DOOR32.SYS,
// DOOR.SYS): the file's lines with their bounds checked, and the fields
// taken from them by line number. Every failure is a sentence naming the
// file, the line and what was wrong, for the sysop to read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace door::core {

// Bounds on what is read: a drop file is a few hundred bytes.
inline constexpr std::size_t kMaxDropTextBytes = 16 * 1024;
inline constexpr std::size_t kMaxDropLineLength = 255;

// One field of a format: the line it is on (1-based) and what it holds.
struct DropField {
  int line;
  std::string_view what;
};

class DropLines {
 public:
  // Splits at CR LF, LF or a lone CR; Ctrl-Z ends the text. Fails (see
  // error()) on a file over kMaxDropTextBytes, a line over
  // kMaxDropLineLength or a NUL byte. Keeps its own copy of the text.
  DropLines(std::string_view fileName, std::span<const std::uint8_t> bytes);
  DropLines(const DropLines&) = delete;
  DropLines& operator=(const DropLines&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t count() const { return lines_.size(); }
  // The line's text without its end; the line must exist.
  std::string_view text(int line) const { return lines_[static_cast<std::size_t>(line - 1)]; }

  // Fails unless every field of the list is there, naming the first
  // missing ones.
  bool require(std::span<const DropField> fields);

  // Each of these records an error and gives nothing when the field is
  // malformed; leading and trailing blanks are ignored.
  std::optional<std::int64_t> number(DropField field, std::int64_t low, std::int64_t high);
  // The text with trailing blanks removed.
  std::string_view text(DropField field) const;
  // One of the given words, compared without regard to case: its index.
  std::optional<std::size_t> word(DropField field, std::span<const std::string_view> words);

  // Records an error about a field.
  void fail(DropField field, std::string_view why);

 private:
  std::string fileName_;
  std::string content_;
  std::vector<std::string_view> lines_;
  std::string error_;
};

// Parses the whole text as a decimal number within the bounds.
std::optional<std::int64_t> parseBoundedNumber(std::string_view text, std::int64_t low,
                                               std::int64_t high);

}  // namespace door::core
