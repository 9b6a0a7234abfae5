/*
 * Builds the warning around a period given in one unit, minutes or seconds.
 */
#include <string>

#include "door/io/idle_warning.h"

namespace door::io {

base::Text idleWarningText(std::uint16_t warningSeconds) {
  // Rounds down: 119 seconds show as 1 min.
  const unsigned minutes = warningSeconds / 60u;
  const std::string time =
      minutes < 1 ? std::to_string(warningSeconds) + " sec. " : std::to_string(minutes) + " min. ";
  base::Text text = "\x1b[1A\x1b[80DHit me! (Within ";
  text += time;
  text += "pleas...)\x07";
  return text;
}

}  // namespace door::io
