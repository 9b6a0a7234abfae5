#include "korvali-wall/wall_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/counted_string.h"
#include "door/io/colour_codes.h"
#include "platform/console/cp437.h"
#include "platform/host/utf8_reader.h"
#include "wall/tally.h"

namespace korvali_wall {
namespace {

using wall::UserTally;
using wall::WallRecord;

// Both limits count CP437 bytes, so makeRecord converts before it measures: 30 times "ü" is 60
// bytes of UTF-8 but still fits a name. The messages there spell out 30 and 60 and have to change
// with these.
constexpr std::size_t kNameCapacity = 30;
constexpr std::size_t kLinerCapacity = 60;

// The count takes part too, so the same name and liner with another count is a different record to
// missingFrom.
bool sameRecord(const WallRecord& a, const WallRecord& b) {
  return a.name.view() == b.name.view() && a.liner.view() == b.liner.view() && a.times == b.times;
}

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // A quote inside is doubled: a"b goes out as "a""b", which splitCsv reads back as a"b.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Splits CSV text into rows of fields (RFC 4180: quoted fields may hold
// commas, doubled quotes and line ends). False on a quote left open or
// text after a closing quote.
bool splitCsv(std::string_view text, std::vector<std::vector<std::string>>& rows,
              std::string& error) {
  std::vector<std::string> row;
  std::string field;
  // quoted is true between the quotes. wasQuoted stays true until the field ends, so that text
  // after the closing quote is noticed. rowOpen marks a row that has begun even if its field is
  // still empty: "a," gives the two fields "a" and "".
  bool quoted = false;
  bool wasQuoted = false;
  bool rowOpen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Looks one byte ahead, since a quote followed by another is a literal one and a quote
        // alone closes the field. The extra step skips the second of the pair.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only as its first character; in the middle, as in 5"x, it is
    // kept as text.
    if (c == '"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = rowOpen = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      wasQuoted = false;
      rowOpen = true;
    } else if (c == '\r' || c == '\n') {
      // CR LF is taken as one line end; a lone CR or a lone LF ends a row as well.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // A blank line adds no row, while a line holding just "" adds a row with one empty field.
      if (rowOpen || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      // A moved-from string or vector has no defined content, so both are cleared before they are
      // filled again.
      row.clear();
      field.clear();
      wasQuoted = rowOpen = false;
    } else if (wasQuoted) {
      error = "line " + std::to_string(rows.size() + 1) + ": text after a closing quote";
      return false;
    } else {
      field += c;
      rowOpen = true;
    }
  }
  if (quoted) {
    error = "line " + std::to_string(rows.size() + 1) + ": a quote is not closed";
    return false;
  }
  // The last row counts even when the text does not finish with a line end.
  if (rowOpen || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return true;
}

// One record from its three texts (UTF-8); the reason when they do not
// fit the wall's fields.
std::optional<WallRecord> makeRecord(std::string_view name, std::string_view liner,
                                     std::int64_t times, std::string& why) {
  const auto n = utf8ToCp437(name);
  const auto l = utf8ToCp437(liner);
  if (!n || !l) {
    why = "a character that code page 437 does not have (or text that is not UTF-8)";
    return std::nullopt;
  }
  // Byte 0 shows as a blank and would come back as one.
  if (n->find('\0') != std::string::npos || l->find('\0') != std::string::npos) {
    why = "a NUL character";
    return std::nullopt;
  }
  if (n->size() > kNameCapacity) {
    why = "a name longer than 30 characters";
    return std::nullopt;
  }
  if (l->size() > kLinerCapacity) {
    why = "a liner longer than 60 characters";
    return std::nullopt;
  }
  // A wall the door wrote fits its screen: a longer liner for the name
  // would run past the row's end.
  if (const std::size_t longest = wall::longestLinerFor(*n); l->size() > longest) {
    why = "a liner longer than " + std::to_string(longest) + " characters after a name of " +
          std::to_string(n->size()) + " (the door takes no more)";
    return std::nullopt;
  }
  if (times < std::numeric_limits<std::int16_t>::min() ||
      times > std::numeric_limits<std::int16_t>::max()) {
    why = "a count outside -32768..32767";
    return std::nullopt;
  }
  return WallRecord{std::string_view(*n), std::string_view(*l), static_cast<std::int16_t>(times)};
}

// Accepts a text only if the number takes up the whole of it: "+5" gives 5, while "5 ", "5x", an
// empty text or a value beyond 64 bits gives nothing. from_chars does not take a leading plus,
// hence its removal.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::int64_t value = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// One byte may become several, so the result can be longer than the input: 0x81 (ü) becomes C3 BC.
std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) platform::console::appendCp437AsUtf8(out, static_cast<std::uint8_t>(c));
  return out;
}

// Feeds the bytes to the reader one at a time and converts each character once it is complete. For
// C3 BC, start takes C3, next takes BC and reports kDone, and U+00FC becomes the single byte 0x81.
std::optional<std::string> utf8ToCp437(std::string_view text) {
  std::string out;
  platform::host::Utf8Reader reader;
  for (char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    char32_t c = 0;
    if (reader.inCharacter()) {
      if (reader.next(b) != platform::host::Utf8Reader::Next::kDone) {
        // Not done but still inside a character means more bytes are due; not done and outside one
        // means the sequence was malformed.
        if (reader.inCharacter()) continue;
        return std::nullopt;
      }
      c = reader.character();
    } else if (b < 0x80) {
      c = b;
    } else {
      if (!reader.start(b)) return std::nullopt;
      continue;
    }
    const auto byte = platform::console::unicodeToCp437(c);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  // The text ended in the middle of a character, such as a lone C3 at the end.
  if (reader.inCharacter()) return std::nullopt;
  return out;
}

// The colour codes are taken out in place while the text is still CP437; the conversion comes
// last.
std::string plainText(std::string_view cp437) {
  base::Text text(cp437);
  door::io::translateColourCodes(text, door::io::ColourContext{});
  return cp437ToUtf8(text.view());
}

std::string wallToJson(std::span<const WallRecord> records) {
  return wallToJsonWithSources(records, {});
}

std::string wallToCsv(std::span<const WallRecord> records) {
  return wallToCsvWithSources(records, {});
}

std::string wallToJsonWithSources(std::span<const WallRecord> records,
                                  std::span<const std::string> sources) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const WallRecord& r = records[i];
    out.push_back({{"name", cp437ToUtf8(r.name.view())},
                   {"liner", cp437ToUtf8(r.liner.view())},
                   {"times", r.times}});
    if (i < sources.size() && !sources[i].empty()) out.back()["source"] = cp437ToUtf8(sources[i]);
  }
  return out.dump(2) + "\n";
}

std::string wallToCsvWithSources(std::span<const WallRecord> records,
                                 std::span<const std::string> sources) {
  const bool withSource =
      std::any_of(sources.begin(), sources.end(), [](const std::string& s) { return !s.empty(); });
  std::string out = withSource ? "index,name,liner,times,source\r\n" : "index,name,liner,times\r\n";
  int index = 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const WallRecord& r = records[i];
    out += std::to_string(index++) + "," + csvField(cp437ToUtf8(r.name.view())) + "," +
           csvField(cp437ToUtf8(r.liner.view())) + "," + std::to_string(r.times);
    if (withSource) out += "," + csvField(cp437ToUtf8(i < sources.size() ? sources[i] : ""));
    out += "\r\n";
  }
  return out;
}

std::string tallyToJson(std::span<const UserTally> tallies) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const UserTally& t : tallies) {
    out.push_back({{"name", cp437ToUtf8(t.name.view())}, {"count", t.count}});
  }
  return out.dump(2) + "\n";
}

// An empty tally still gives the header line.
std::string tallyToCsv(std::span<const UserTally> tallies) {
  std::string out = "name,count\r\n";
  for (const UserTally& t : tallies) {
    out += csvField(cp437ToUtf8(t.name.view())) + "," + std::to_string(t.count) + "\r\n";
  }
  return out;
}

WallImport wallFromJson(std::string_view text) {
  WallImport result;
  // With exceptions switched off, a syntax error comes back as a discarded value, which has to be
  // tested before doc is used.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return {{}, "not valid JSON"};
  if (!doc.is_array()) return {{}, "JSON: not an array of liners"};
  std::size_t index = 0;
  for (const nlohmann::json& item : doc) {
    // Counted up before the checks, so that messages number the liners from 1.
    ++index;
    const std::string where = "liner " + std::to_string(index) + ": ";
    if (!item.is_object()) return {{}, where + "not an object"};
    const auto name = item.find("name");
    const auto liner = item.find("liner");
    const auto times = item.find("times");
    if (name == item.end() || !name->is_string() || liner == item.end() || !liner->is_string()) {
      return {{}, where + "\"name\" and \"liner\" must be strings"};
    }
    std::int64_t count = 0;
    // A missing "times" means 0. One that is present must be an integer in the JSON itself: 3.0
    // and "3" are refused.
    if (times != item.end()) {
      if (!times->is_number_integer()) return {{}, where + "\"times\" must be a whole number"};
      count = times->get<std::int64_t>();
    }
    std::string why;
    const auto record = makeRecord(name->get_ref<const std::string&>(),
                                   liner->get_ref<const std::string&>(), count, why);
    if (!record) return {{}, where + why};
    result.records.push_back(*record);
  }
  return result;
}

WallImport wallFromCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::string error;
  if (!splitCsv(text, rows, error)) return {{}, "CSV " + error};
  if (rows.empty()) return {{}, "CSV: no header line (index,name,liner,times)"};
  // Columns by the header's names, so that the index may be left out.
  int nameColumn = -1;
  // -1 stands for a column the header does not name. Names must match exactly, including case, and
  // if one is repeated the last column wins. The usual header gives name 1, liner 2 and times 3.
  int linerColumn = -1;
  int timesColumn = -1;
  for (std::size_t i = 0; i < rows[0].size(); ++i) {
    const std::string& h = rows[0][i];
    if (h == "name") nameColumn = static_cast<int>(i);
    if (h == "liner") linerColumn = static_cast<int>(i);
    if (h == "times") timesColumn = static_cast<int>(i);
  }
  if (nameColumn < 0 || linerColumn < 0) {
    return {{}, "CSV: the header line must name the columns name and liner (and times)"};
  }
  WallImport result;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const std::string where = "CSV line " + std::to_string(r + 1) + ": ";
    // Every row must be as wide as the header; this keeps the column numbers used below inside the
    // row.
    if (row.size() != rows[0].size()) {
      return {{},
              where + std::to_string(row.size()) + " fields, the header has " +
                  std::to_string(rows[0].size())};
    }
    std::int64_t times = 0;
    // No times column, or an empty field in it, counts as 0, as a missing "times" does in JSON.
    if (timesColumn >= 0 && !row[static_cast<std::size_t>(timesColumn)].empty()) {
      const auto value = parseInteger(row[static_cast<std::size_t>(timesColumn)]);
      if (!value) return {{}, where + "times is not a whole number"};
      times = *value;
    }
    std::string why;
    const auto record = makeRecord(row[static_cast<std::size_t>(nameColumn)],
                                   row[static_cast<std::size_t>(linerColumn)], times, why);
    if (!record) return {{}, where + why};
    result.records.push_back(*record);
  }
  return result;
}

WallImport wallFromText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Empty text falls through to the CSV parser and comes back as the missing header error.
  if (first != std::string_view::npos && text[first] == '[') return wallFromJson(text);
  return wallFromCsv(text);
}

std::vector<WallRecord> missingFrom(std::span<const WallRecord> wall,
                                    std::span<const WallRecord> imported) {
  // Each wall record can answer for one imported record only. With A once on the wall and twice in
  // the import, the first A claims it and the second is returned as missing.
  std::vector<bool> matched(wall.size(), false);
  std::vector<WallRecord> missing;
  for (const WallRecord& r : imported) {
    bool found = false;
    for (std::size_t i = 0; i < wall.size(); ++i) {
      if (!matched[i] && sameRecord(wall[i], r)) {
        matched[i] = true;
        found = true;
        break;
      }
    }
    if (!found) missing.push_back(r);
  }
  return missing;
}

}  // namespace korvali_wall
