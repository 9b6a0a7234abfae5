#pragma once
// The wall's records as a sysop reads and edits them: code page 437 turned
// into UTF-8 and back, and the wall and the tally as JSON or CSV. Every
// byte of an imported file is checked: a record that does not fit the
// wall's fields is refused with the reason, never cut.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wall/records.h"

namespace korvali_wall {

// Each CP437 byte as the UTF-8 of its glyph, so that control bytes show as
// the PC drew them and never reach the terminal as controls.
std::string cp437ToUtf8(std::string_view text);
// Nothing when the text is not UTF-8 or has a character without a CP437
// glyph.
std::optional<std::string> utf8ToCp437(std::string_view text);
// The text with its colour codes (pipe and @X) removed, as UTF-8.
std::string plainText(std::string_view cp437);

std::string wallToJson(std::span<const wall::WallRecord> wall);
std::string wallToCsv(std::span<const wall::WallRecord> wall);
// sources: for each record the board a foreign liner came from (empty for
// this board's own), as a "source" key of those liners, or a "source"
// column when any has one.
std::string wallToJsonWithSources(std::span<const wall::WallRecord> wall,
                                  std::span<const std::string> sources);
std::string wallToCsvWithSources(std::span<const wall::WallRecord> wall,
                                 std::span<const std::string> sources);
std::string tallyToJson(std::span<const wall::UserTally> tally);
std::string tallyToCsv(std::span<const wall::UserTally> tally);

struct WallImport {
  std::vector<wall::WallRecord> records;
  std::string error;  // empty when the file was read whole
};

// The formats the export writes: a JSON array of {"name", "liner",
// "times"}, or CSV with the header line "index,name,liner,times" (the
// index column may be missing or empty; it is not used).
WallImport wallFromJson(std::string_view text);
WallImport wallFromCsv(std::string_view text);
// Which of the two the text looks like: JSON starts with "[" (after
// blanks), anything else is CSV.
WallImport wallFromText(std::string_view text);

// The liners of imported that are not on the wall yet (as many times as
// imported holds them beyond those on the wall), in imported's order.
std::vector<wall::WallRecord> missingFrom(std::span<const wall::WallRecord> wall,
                                          std::span<const wall::WallRecord> imported);

}  // namespace korvali_wall
