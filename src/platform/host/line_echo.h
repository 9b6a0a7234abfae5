#pragma once
// The sysop's console lines as a board's log takes them, for when the
// console is shown nowhere: one line of UTF-8 after the program's name.

#include <string>
#include <string_view>

namespace platform::host {

// "korvali: " and the CP437 line as UTF-8 with a line feed; the bullet the
// start-up lines begin with and control characters (the bell) are left out.
std::string lineForLog(std::string_view cp437Line);

}  // namespace platform::host
