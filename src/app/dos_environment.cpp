/*
 * Turns the long options given at start into entries of the DOS environment, skipping any whose
 * name settingVariable rejects.
 */
#include "app/dos_environment.h"

#include "platform/dos/environment.h"
#include "platform/host/settings.h"

namespace app {

std::optional<std::string> settingVariable(std::string_view optionName) {
  if (optionName.empty()) return std::nullopt;
  std::string variable = "DOOR_";
  for (const char c : optionName) {
    // Explicit ASCII ranges keep the result independent of the locale: "com1" becomes DOOR_COM1,
    // while "a_b" gives nothing because of its underscore.
    if (c >= 'a' && c <= 'z') {
      variable += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      variable += c;
    } else if (c == '-') {
      variable += '_';
    } else {
      return std::nullopt;
    }
  }
  return variable;
}

void fillDosEnvironment() {
  for (const auto& [name, value] : platform::host::givenLongOptions()) {
    if (const auto variable = settingVariable(name)) {
      platform::dos::setEnvironmentEntry(*variable, value);
    }
  }
}

}  // namespace app
