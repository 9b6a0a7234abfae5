/*
 * Parses the "--" words of the command line into one process-wide map, from which the lookups
 * answer. setLongOptions must run before setting, hasLongOption or givenLongOptions can see an
 * option; until then setting finds only environment variables. longOptionNames works on its own
 * argument list and leaves the map alone.
 */
#include "platform/host/settings.h"

#include <cstdlib>
#include <map>

namespace platform::host {
namespace {

// std::less<> lets find take a string_view without building a string.
std::map<std::string, std::string, std::less<>>& longOptions() {
  static std::map<std::string, std::string, std::less<>> options;
  return options;
}

}  // namespace

void setLongOptions(const std::vector<std::string>& arguments) {
  auto& options = longOptions();
  // A second call replaces the earlier options instead of merging with them.
  options.clear();
  for (const std::string& word : arguments) {
    if (word.size() < 3 || word[0] != '-' || word[1] != '-') continue;
    const std::string_view body = std::string_view(word).substr(2);
    // Only the first "=" splits, so "--a=b=c" stores "b=c" under "a".
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
      options[std::string(body)] = "";
    } else {
      options[std::string(body.substr(0, eq))] = std::string(body.substr(eq + 1));
    }
  }
}

std::optional<std::string> setting(std::string_view envName, std::string_view optionName) {
  const auto& options = longOptions();
  // An option given without a value still wins: the result is an empty string, not nullopt.
  if (auto it = options.find(optionName); it != options.end()) return it->second;
  const std::string name(envName);
  if (const char* value = std::getenv(name.c_str()); value != nullptr) return std::string(value);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> givenLongOptions() {
  return {longOptions().begin(), longOptions().end()};
}

bool hasLongOption(std::string_view optionName) {
  return longOptions().find(optionName) != longOptions().end();
}

std::vector<std::string> longOptionNames(const std::vector<std::string>& arguments) {
  std::vector<std::string> names;
  for (const std::string& word : arguments) {
    // Unlike setLongOptions, this lets a bare "--" through, and repeated names stay repeated.
    if (word.size() < 2 || word[0] != '-' || word[1] != '-') continue;
    const std::string_view body = std::string_view(word).substr(2);
    names.emplace_back(body.substr(0, body.find('=')));
  }
  return names;
}

void resetSettings() {
  longOptions().clear();
}

}  // namespace platform::host
