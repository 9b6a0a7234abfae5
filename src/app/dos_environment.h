#pragma once
// The DOS side's environment (platform/dos/environment.h) filled from the
// host settings at start: each long option "--name=value" given stands as
// the variable DOOR_NAME ("--drop-line=telnet" as DOOR_DROP_LINE), so that
// the command line wins over the host's environment, as it does for the
// host's own settings.

#include <optional>
#include <string>
#include <string_view>

namespace app {

// DOOR_ and the name in capitals with "-" as "_"; nothing for a name with
// anything but letters, digits and "-".
std::optional<std::string> settingVariable(std::string_view optionName);

// After platform::host::setLongOptions.
void fillDosEnvironment();

}  // namespace app
