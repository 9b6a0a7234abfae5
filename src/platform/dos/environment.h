#pragma once
// The program's environment, as a DOS program finds it in its environment
// block. The program puts its host settings there at start (a long option
// stands as a DOOR_ variable, so that it wins over the host's own); a name
// it put nothing under is the host process's environment variable of that
// name, as it is at the time of asking.

#include <optional>
#include <string>
#include <string_view>

namespace platform::dos {

// Nothing for a name that is empty, holds "=", or has no value. Names are
// case-sensitive, as the host's environment is.
std::optional<std::string> environment(std::string_view name);

// Sets the entry for name (an empty value counts: it hides the host's).
// A name environment() could never look up is ignored.
void setEnvironmentEntry(std::string_view name, std::string value);

// Forgets every entry set (resetProcess does too).
void resetEnvironment();

}  // namespace platform::dos
