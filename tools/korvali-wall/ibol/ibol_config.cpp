/*
 * Reads the settings in one pass and stops at the first bad line. Each line is cut off the front
 * of the text, trimmed, split at its first '=' and matched by its folded key. The set of seen keys
 * serves twice, to refuse a repeat and to find a missing required key at the end. On an error the
 * config still holds the values read before it, so a caller has to test error first.
 */
#include "ibol/ibol_config.h"

#include <set>

#include "ibol/moderation.h"

namespace ibol {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // '\r' goes from the end, so files with CR LF line ends read the same; one inside a value is
  // left for hasControls to refuse.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

bool hasControls(std::string_view text) {
  for (char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // controls.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

ConfigRead parseIbolConfig(std::string_view text) {
  ConfigRead read;
  IbolConfig& config = read.config;
  std::set<std::string> seen;
  int number = 0;
  const auto fail = [&](const std::string& why) {
    read.error = "line " + std::to_string(number) + ": " + why;
    return read;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On a last line without '\n' end is npos, and substr takes all that is left.
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("not Key=Value");
    const std::string key = folded(line.substr(0, eq));
    const std::string_view value = trimmed(line.substr(eq + 1));
    // The key is already folded, so "AREA=" after "Area=" is a repeat.
    if (!seen.insert(key).second)
      return fail(std::string(trimmed(line.substr(0, eq))) + " given twice");
    if (hasControls(value)) return fail("a control character in the value");
    if (key == "area") {
      if (value.empty()) return fail("Area= needs the area's directory");
      config.area = std::string(value);
    } else if (key == "tag") {
      // A tab inside the tag has already failed as a control character, so a search for ' ' is
      // enough.
      if (value.empty() || value.find(' ') != std::string_view::npos)
        return fail("Tag= needs an area tag without blanks");
      config.tag = std::string(value);
    } else if (key == "board") {
      if (value.empty()) return fail("Board= needs the board's name");
      if (value.size() > kMaxBoardName)
        return fail("Board= is longer than " + std::to_string(kMaxBoardName) + " characters");
      config.board = std::string(value);
    } else if (key == "address") {
      const auto address = parseFtnAddress(value);
      if (!address)
        return fail("Address= '" + std::string(value) + "' is not zone:net/node[.point]");
      config.address = *address;
    } else if (key == "twits") {
      config.twits = std::string(value);
    } else {
      return fail("unknown key '" + std::string(trimmed(line.substr(0, eq))) + "'");
    }
  }
  ++number;
  for (const char* required : {"area", "board", "address"}) {
    // Having been seen is enough: an empty Area=, Board= or Address= has already failed in the
    // loop.
    if (!seen.contains(required)) {
      std::string name(required);
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      read.error = "no " + name + "= line";
      return read;
    }
  }
  return read;
}

}  // namespace ibol
