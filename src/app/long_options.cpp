/*
 * Checks option names against a table of exact names and two families that end in one varying
 * character, and finds the first name that matches neither.
 */
#include "app/long_options.h"

#include <algorithm>
#include <array>

namespace app {
namespace {

constexpr std::array<std::string_view, 8> kNames = {
    "help", "version", "send-timeout", "console", "drop", "drop-line", "trace", "trace-file"};

// A name made of prefix and one character from first..last.
bool isFamily(std::string_view name, std::string_view prefix, char first, char last) {
  // The size test runs first, so back() never sees an empty name and "com10" fails; "com9" fails
  // on the range.
  return name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= first &&
         name.back() <= last;
}

}  // namespace

bool isKnownLongOption(std::string_view name) {
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end() ||
         isFamily(name, "com", '1', '8') || isFamily(name, "drive-", 'a', 'z');
}

std::optional<std::string> unknownLongOption(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!isKnownLongOption(name)) return name;
  }
  return std::nullopt;
}

}  // namespace app
