#include "door/io/line_input.h"

#include "door/io/key_input.h"
#include "door/io/line_editor.h"
#include "door/io/output.h"

namespace door::io {

void readLine(base::Text& text, std::uint8_t maxLength, ClearFirst clearFirst) {
  if (clearFirst == ClearFirst::kYes) text.clear();
  text.truncate(maxLength);
  if (!text.empty()) doorWrite(text.view());
  LineEditor editor(text, maxLength);
  while (!editor.finished()) {
    // The echo goes through the colour translation one character at a
    // time, so a typed "|" or "@" shows as itself.
    const std::string_view echo = editor.feed(readKey());
    if (!echo.empty()) doorWrite(echo);
  }
  text = editor.text();
}

}  // namespace door::io
