#pragma once
// The long options korvali knows. Any other "--name" ends the program with
// exit code 2: a misspelt setting would otherwise be dropped without a word
// and the door started as it was not meant to be. A new setting adds its
// name here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

bool isKnownLongOption(std::string_view name);

// The first name of names that korvali does not know.
std::optional<std::string> unknownLongOption(const std::vector<std::string>& names);

}  // namespace app
