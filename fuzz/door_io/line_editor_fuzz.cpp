// Caller keys into the line editor: whatever arrives, the text stays within
// its limit and never holds a control byte that would reach later callers'
// screens.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/io/line_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t maxLength = data[0];
  door::io::LineEditor editor(base::Text(), maxLength);
  for (std::size_t i = 1; i < size && !editor.finished(); ++i) {
    const std::string_view echo = editor.feed(data[i]);
    if (echo.size() > 3) std::abort();  // one character, or "\b \b"
  }
  const base::Text& text = editor.text();
  if (text.size() > maxLength) std::abort();
  for (const char c : text.view()) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32 || byte == 127) std::abort();
  }
  if (editor.state() == door::io::LineEditor::State::kEscaped && !text.empty()) std::abort();
  return 0;
}
