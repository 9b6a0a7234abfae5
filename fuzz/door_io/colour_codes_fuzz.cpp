// Colour-code translation of arbitrary text, for both kinds of caller and
// theme colours up to the length of a configuration slot.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/io/colour_codes.h"

namespace {

// Themes as long as any SGR sequence a configuration could hold, and short
// ones, so that the 255-character cut is reached in many ways.
constexpr std::string_view kLongTheme =
    "\x1b[0;1;5;37;44m\x1b[0;1;5;37;44m\x1b[0;1;5;37;44m\x1b[0;1;5;37;44m";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  door::io::ColourContext context;
  for (std::size_t i = 0; i < 4; ++i) {
    context.themeColours[i] = (flags >> (i + 1)) & 1 ? kLongTheme : std::string_view("|07@X01");
  }
  for (bool ansi : {false, true}) {
    context.ansiEnabled = ansi;
    // Feed the input in 255-character texts, as the writers get them.
    for (std::size_t pos = 0; pos < input.size(); pos += 255) {
      base::Text text{input.substr(pos, 255)};
      const std::size_t before = text.size();
      door::io::translateColourCodes(text, context);
      if (text.size() > 255) std::abort();
      // Without ANSI codes only vanish: the text never grows.
      if (!ansi && text.size() > before) std::abort();
    }
  }
  return 0;
}
