/*
 * Rewrites two families of colour codes, pipe codes such as |12 and at codes such as @X14, into
 * ANSI escape sequences. One scanner serves both: each family hands it a test for a valid code and
 * a function that appends the replacement. With ANSI off the replacement is empty, so valid codes
 * vanish from the text, while look-alikes stay as typed.
 */
#include "door/io/colour_codes.h"

#include <cstddef>

namespace door::io {
namespace {

// PC and ANSI order differ by swapping red and blue: PC 1 (blue) is ANSI 4 and PC 4 (red) is ANSI
// 1; likewise 3 and 6 change places.
constexpr std::string_view kPcToAnsi = "04261537";
constexpr std::string_view kEsc = "\x1b[";

bool isDigitIn(char c, char low, char high) {
  return c >= low && c <= high;
}

// Appends the ANSI replacement of pipe code n (0..59); some values have none.
void appendPipeReplacement(base::Text& out, unsigned n, const ColourContext& context) {
  auto sgr = [&out](std::string_view prefix, unsigned pcColour) {
    out += kEsc;
    out += prefix;
    out += ansiColourDigit(pcColour);
    out += 'm';
  };
  if (n <= 7) {
    sgr("0;3", n);
  } else if (n <= 15) {
    // |12 gives n = 12, PC colour 4 and ANSI digit 1: ESC[0;1;31m, bright red.
    sgr("0;1;3", n - 8);
  } else if (n >= 20 && n <= 27) {
    sgr("5;3", n - 20);
  } else if (n >= 28 && n <= 35) {
    sgr("5;1;3", n - 28);
  } else if (n >= 40 && n <= 47) {
    sgr("4", n - 40);
  } else if (n >= 51 && n <= 54) {
    // 51 to 54 pick theme colours 0 to 3. The gaps between the ranges, such as |17, append
    // nothing, so the code just disappears.
    out += context.themeColours[n - 51];
  }
}

void appendAtReplacement(base::Text& out, char group, char digit, const ColourContext& context) {
  if (group == '0') {
    switch (digit) {
      case '0':
        out += "\x1b[0m";
        break;
      case '1':
        out += "\x1b[1m";
        break;
      case '2':
        out += "\x1b[5m";
        break;
      case '3':
      case '4':
      case '5':
      case '6':
        out += context.themeColours[static_cast<std::size_t>(digit - '3')];
        break;
      default:
        break;  // "@X07" has no replacement
    }
    return;
  }
  // "@X1n" foreground, "@X2n" background; n is already an ANSI colour.
  out += kEsc;
  out += group == '1' ? '3' : '4';
  out += digit;
  out += 'm';
}

// The scan both families share: find the next lead character; a valid code
// of codeLength characters is replaced, anything else keeps the lead.
template <typename IsCode, typename Replace>
void translate(base::Text& text, char lead, std::size_t codeLength, IsCode isCode,
               Replace replace) {
  const std::string_view in = text.view();
  // Built apart, because in is a view of text, which must stay intact until the scan is done.
  base::Text out;
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t at = in.find(lead, pos);
    if (at == std::string_view::npos) break;
    out += in.substr(pos, at - pos);
    if (at + codeLength <= in.size() && isCode(in.substr(at, codeLength))) {
      replace(out, in.substr(at, codeLength));
      pos = at + codeLength;
    } else {
      out += lead;
      // Only the lead is passed over, so in ||05 the first bar stays and the second starts a valid
      // code.
      pos = at + 1;
    }
  }
  if (pos < in.size()) out += in.substr(pos);
  text = out;
}

}  // namespace

char ansiColourDigit(unsigned pcColour) {
  return kPcToAnsi[pcColour % 8];
}

void translatePipeCodes(base::Text& text, const ColourContext& context) {
  translate(
      text, '|', 3,
      [](std::string_view code) {
        return isDigitIn(code[1], '0', '5') && isDigitIn(code[2], '0', '9');
      },
      [&context](base::Text& out, std::string_view code) {
        if (!context.ansiEnabled) return;
        const auto n = static_cast<unsigned>((code[1] - '0') * 10 + (code[2] - '0'));
        appendPipeReplacement(out, n, context);
      });
}

void translateAtCodes(base::Text& text, const ColourContext& context) {
  translate(
      text, '@', 4,
      [](std::string_view code) {
        return (code[1] == 'X' || code[1] == 'x') && isDigitIn(code[2], '0', '2') &&
               isDigitIn(code[3], '0', '7');
      },
      [&context](base::Text& out, std::string_view code) {
        if (context.ansiEnabled) appendAtReplacement(out, code[2], code[3], context);
      });
}

void translateColourCodes(base::Text& text, const ColourContext& context) {
  // The at pass runs on the result of the pipe pass, so an at code inside a theme colour put in by
  // |51 to |54 is translated too.
  if (text.view().find('|') != std::string_view::npos) translatePipeCodes(text, context);
  if (text.view().find('@') != std::string_view::npos) translateAtCodes(text, context);
}

}  // namespace door::io
