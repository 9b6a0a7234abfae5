/*
 * Writes the text to the local console, then CR LF after it.
 */
#include "door/core/local_lines.h"

#include "platform/console/text_console.h"

namespace door::core {

void writeLocalLine(std::string_view text) {
  platform::console::putString(text);
  platform::console::putString("\r\n");
}

}  // namespace door::core
