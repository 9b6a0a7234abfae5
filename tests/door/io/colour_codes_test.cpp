/*
 * Checks how colour codes embedded in a text are translated. Each table row goes through
 * translateColourCodes twice, once for an ANSI caller, where codes become escape sequences or the
 * context's own texts, and once for a plain caller, where they vanish. Text that only resembles a
 * code must come through unchanged in both. Separate tests cover the length limit and the colour
 * digit mapping that the pipe codes show.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/io/colour_codes.h"

namespace door::io {
namespace {

struct Case {
  std::string input;
  std::string ansi;   // result for an ANSI caller
  std::string plain;  // result for a plain caller
};

// The four marker texts make visible which slot a code picked: |51 to |54 and @X03 to @X06 select
// them. The plain context has the same texts, so their absence from its results shows that they
// are dropped, not merely empty.
const ColourContext kAnsi{true, {"<T1>", "<T2>", "<T3>", "<T4>"}};
const ColourContext kPlain{false, {"<T1>", "<T2>", "<T3>", "<T4>"}};

// The translation works in place, so each call gets its own copy of the input.
std::string translated(const std::string& input, const ColourContext& context) {
  base::Text text{std::string_view(input)};
  translateColourCodes(text, context);
  return text.str();
}

class ColourCodeTable : public ::testing::TestWithParam<Case> {};

TEST_P(ColourCodeTable, TranslatesForBothKindsOfCaller) {
  const Case& c = GetParam();
  EXPECT_EQ(translated(c.input, kAnsi), c.ansi) << c.input;
  EXPECT_EQ(translated(c.input, kPlain), c.plain) << c.input;
}

// Foreground codes start at |00, blinking ones at |20, backgrounds at |40. |31 is colour 11 with
// blink: 11 = 8 + 3, so bright, and PC colour 3 is ANSI digit 6, giving 5;1;36. Unused numbers up
// to |59 are removed, while |60 is not a code and stays.
INSTANTIATE_TEST_SUITE_P(
    PipeCodes, ColourCodeTable,
    ::testing::Values(
        Case{"|15Hello", "\x1b[0;1;37mHello", "Hello"}, Case{"|15", "\x1b[0;1;37m", ""},
        Case{"|07", "\x1b[0;37m", ""}, Case{"|00", "\x1b[0;30m", ""}, Case{"|01", "\x1b[0;34m", ""},
        Case{"|04", "\x1b[0;31m", ""}, Case{"|06", "\x1b[0;33m", ""},
        Case{"|12", "\x1b[0;1;31m", ""}, Case{"|16", "", ""}, Case{"|19", "", ""},
        Case{"|20", "\x1b[5;30m", ""}, Case{"|27", "\x1b[5;37m", ""},
        Case{"|28", "\x1b[5;1;30m", ""}, Case{"|31", "\x1b[5;1;36m", ""},
        Case{"|35", "\x1b[5;1;37m", ""}, Case{"|36", "", ""}, Case{"|40", "\x1b[40m", ""},
        Case{"|41", "\x1b[44m", ""}, Case{"|46", "\x1b[43m", ""}, Case{"|47", "\x1b[47m", ""},
        Case{"|48", "", ""}, Case{"|50", "", ""}, Case{"|51x|54", "<T1>x<T4>", "x"},
        Case{"|55|59", "", ""}, Case{"50|50 chance", "50 chance", "50 chance"},
        Case{"a|b", "a|b", "a|b"}, Case{"|5", "|5", "|5"}, Case{"|", "|", "|"},
        Case{"|60", "|60", "|60"}, Case{"|1x", "|1x", "|1x"}, Case{"||15|", "|\x1b[0;1;37m|", "||"},
        // A "|" that starts no code does not hide the code right after it.
        Case{"|5|515", "|5<T1>5", "|55"}));

// The digit of an at code is already an ANSI one: @x14 gives 34, whereas |04 gives 31. @X07 is
// removed without effect, but @X28 and @X30 stay as text.
INSTANTIATE_TEST_SUITE_P(
    AtCodes, ColourCodeTable,
    ::testing::Values(Case{"@X00", "\x1b[0m", ""}, Case{"@X01", "\x1b[1m", ""},
                      Case{"@X02", "\x1b[5m", ""}, Case{"@X03@X06", "<T1><T4>", ""},
                      Case{"@X07", "", ""}, Case{"@X10", "\x1b[30m", ""},
                      Case{"@x14", "\x1b[34m", ""}, Case{"@X17", "\x1b[37m", ""},
                      Case{"@X20", "\x1b[40m", ""}, Case{"@X27", "\x1b[47m", ""},
                      Case{"@X28", "@X28", "@X28"}, Case{"@X30", "@X30", "@X30"},
                      Case{"@Y00", "@Y00", "@Y00"}, Case{"@X0", "@X0", "@X0"},
                      Case{"a@b.c", "a@b.c", "a@b.c"}, Case{"@@X01", "@\x1b[1m", "@"}));

INSTANTIATE_TEST_SUITE_P(
    BothFamilies, ColourCodeTable,
    ::testing::Values(Case{"|01@X01", "\x1b[0;34m\x1b[1m", ""},
                      // Pipe codes go first over the whole text: for a plain caller
                      // removing one joins an at code that the second pass then removes.
                      Case{"@|15X01", "@\x1b[0;1;37mX01", ""}));

TEST(ColourCodes, ResultIsCutTo255Characters) {
  base::Text text;
  for (int i = 0; i < 85; ++i) text += "|15";  // 255 characters of codes
  // The result outgrows the input: 85 codes of 9 characters would need 765. Only 255 are kept, 28
  // * 9 = 252 plus 3, so the cut can fall inside an escape sequence.
  translateColourCodes(text, kAnsi);
  std::string expected;
  for (int i = 0; i < 28; ++i) expected += "\x1b[0;1;37m";  // 9 characters each
  expected += "\x1b[0";                                     // the first 3 of the 29th
  EXPECT_EQ(text.str(), expected);
}

TEST(ColourCodes, PcColourToAnsiDigit) {
  std::string digits;
  // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse, so 1 and 4 change places, as
  // do 3 and 6.
  for (unsigned c = 0; c < 8; ++c) digits += ansiColourDigit(c);
  EXPECT_EQ(digits, "04261537");
  EXPECT_EQ(ansiColourDigit(9), '4');  // bright blue uses blue's digit
}

}  // namespace
}  // namespace door::io
