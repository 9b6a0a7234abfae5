#pragma once
// Settings that the board's files cannot express (drive mappings, line
// backends): a long option "--name=value" on the command line wins over the
// environment variable of the same setting. The door's own switch passes
// ignore words whose second character is "-", so long options never reach
// them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::host {

// Remembers the "--name=value" words of the command line ("--name" alone
// counts as "--name=").
void setLongOptions(const std::vector<std::string>& arguments);

// The value of a setting: the long option optionName (without "--") if
// given, else the environment variable envName, else nothing.
std::optional<std::string> setting(std::string_view envName, std::string_view optionName);

// The long options given, by name, each with its last value.
std::vector<std::pair<std::string, std::string>> givenLongOptions();

// True when the long option was given.
bool hasLongOption(std::string_view optionName);

// The names of the long options given, in order ("" for a lone "--").
std::vector<std::string> longOptionNames(const std::vector<std::string>& arguments);

void resetSettings();

}  // namespace platform::host
