/*
 * Writes a line to the local console, ended by CR LF.
 */
#include "wall/local_console.h"

#include "platform/console/text_console.h"

namespace wall {

void localLine(std::string_view text) {
  platform::console::putString(text);
  platform::console::putString("\r\n");
}

}  // namespace wall
