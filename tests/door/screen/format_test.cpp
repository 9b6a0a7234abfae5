// Pure parts of the screen layer: colour sequences, field formatting
// and the SGR attribute rules.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "door/screen/ansi_interpreter.h"
#include "door/screen/sgr_builder.h"
#include "door/screen/text_format.h"

namespace door::screen {
namespace {

TEST(BuildSgr, AttributesGiveBlinkIntensityAndForeground) {
  const struct {
    // An int, so that a failure message prints a number; a std::uint8_t would be streamed as a
    // character.
    int attribute;
    const char* sequence;
  } cases[] = {
      {0x07, "\x1b[0;37"},
      {0x09, "\x1b[0;1;34"},
      {0x0E, "\x1b[0;1;33"},
      {0x80, "\x1b[5;30"},
      {0x8F, "\x1b[5;1;37"},
      {0x00, "\x1b[0;30"},
      {0x04, "\x1b[0;31"},
      {0x06, "\x1b[0;33"},
      {0x03, "\x1b[0;36"},
      // A background nibble does not disturb the foreground.
      {0x17, "\x1b[0;37"},
      {0x1E, "\x1b[0;1;33"},
      {0xFC, "\x1b[5;1;31"},
  };
  // Bit 7 gives 5 in place of the leading 0, bit 3 adds 1, and the low three bits pick the colour
  // with red and blue swapped, as ANSI orders them. 0xFC is blink, bright and colour 4, hence
  // 5;1;31. The final 'm' is left off so that a background can follow.
  for (const auto& c : cases) {
    EXPECT_EQ(buildSgr(static_cast<std::uint8_t>(c.attribute)).str(), c.sequence)
        << "attribute " << c.attribute;
  }
}

TEST(BuildSgr, BackgroundStartsOrContinuesASequence) {
  // The flag chooses between ';' to continue an open sequence and ESC [ to start one. Colour 6
  // becomes 43 because the red and blue bits change places.
  EXPECT_EQ(buildSgrBackground(1, true).str(), ";44");
  EXPECT_EQ(buildSgrBackground(1, false).str(), "\x1b[44");
  EXPECT_EQ(buildSgrBackground(6, false).str(), "\x1b[43");
  EXPECT_EQ(buildSgrBackground(0, true).str(), ";40");
  EXPECT_EQ(buildSgrBackground(0x0C, true).str(), ";41");  // only the colour bits count
}

TEST(TextFormat, IntToTextRightAlignsAndNeverCuts) {
  EXPECT_EQ(intToText(-5, 3).str(), " -5");
  EXPECT_EQ(intToText(12345, 3).str(), "12345");
  EXPECT_EQ(intToText(0, 0).str(), "0");
  EXPECT_EQ(intToText(std::numeric_limits<std::int32_t>::min(), 1).str(), "-2147483648");
  // A negative width acts as no width. A very large one is limited by the 255 characters a text
  // holds.
  EXPECT_EQ(intToText(7, -4).str(), "7");
  EXPECT_EQ(intToText(7, 1000).size(), 255u);
}

TEST(TextFormat, RealToTextFixedDecimals) {
  EXPECT_EQ(realToText(3.14159, 7, 2).str(), "   3.14");
  EXPECT_EQ(realToText(-2.5, 0, 1).str(), "-2.5");
  // Rounding adds a digit, and the width is only a minimum, so the result is five characters long.
  // Below, negative decimals count as none, and 1.5 rounds to 2.
  EXPECT_EQ(realToText(99.96, 1, 1).str(), "100.0");
  EXPECT_EQ(realToText(12.0, 4, 0).str(), "  12");
  EXPECT_EQ(realToText(1.5, 0, -3).str(), "2");
  EXPECT_EQ(realToText(std::nan(""), 5, 2).str(), "  NAN");
  EXPECT_EQ(realToText(-std::numeric_limits<double>::infinity(), 0, 2).str(), "-INF");
  // In full this would take 301 digits, a point and 20 decimals, 322 characters.
  EXPECT_EQ(realToText(1e300, 0, 20).size(), 255u);  // kept to what a text holds
}

TEST(TextFormat, PadAndCentre) {
  const struct {
    bool centre;
    const char* text;
    int width;
    char fill;
    const char* expected;
  } cases[] = {
      {false, "ABCDEF", 4, '.', "ABCD"},  {false, "AB", 4, '.', "AB.."},
      {false, "", 3, '*', "***"},         {false, "AB", 0, '.', ""},
      {false, "AB", -1, '.', ""},         {true, "AB", 7, '-', "--AB---"},
      {true, "ABCDEFGH", 4, '-', "CDEF"}, {true, "ABC", 3, '-', "ABC"},
      {true, "ABCDE", 2, '-', "BC"},      {true, "", 2, '=', "=="},
  };
  // Padding cuts on the right, centring on both sides. An odd character falls to the right: "AB"
  // in 7 leaves 5, so 2 before and 3 after; "ABCDE" in 2 drops 1 before and 2 after.
  for (const auto& c : cases) {
    const base::Text got =
        c.centre ? centreText(c.text, c.width, c.fill) : padText(c.text, c.width, c.fill);
    EXPECT_EQ(got.str(), c.expected) << c.text << " in " << c.width;
  }
}

TEST(SgrParameter, ColoursModesAndReset) {
  // The same modes object goes through every call, as bold and blink must outlast the parameter
  // that set them.
  SgrModes modes;
  std::uint8_t a = 0x07;
  a = applySgrParameter(a, modes, 31);
  EXPECT_EQ(a, 0x04);
  a = applySgrParameter(a, modes, 44);
  EXPECT_EQ(a, 0x14);
  a = applySgrParameter(a, modes, 1);
  EXPECT_EQ(a, 0x1C);
  EXPECT_TRUE(modes.boldOn);
  a = applySgrParameter(a, modes, 5);
  EXPECT_EQ(a, 0x9C);
  // Unknown parameters change nothing but the sticky modes still apply.
  EXPECT_EQ(applySgrParameter(0x12, modes, 39), 0x9A);
  EXPECT_EQ(applySgrParameter(0x12, modes, 32767), 0x9A);
  a = applySgrParameter(a, modes, 0);
  EXPECT_EQ(a, 0x07);
  EXPECT_EQ(modes, SgrModes{});
  // Parameter 8 clears the background along with the foreground.
  EXPECT_EQ(applySgrParameter(0x1E, modes, 8), 0x00);
}

TEST(SgrParameter, ReverseIsUndoneBeforeEachChange) {
  SgrModes modes;
  std::uint8_t a = applySgrParameter(0x07, modes, 7);
  EXPECT_EQ(a, 0x70);
  // The swap is undone first: 0x70 goes back to 0x07, red makes it 0x04, and swapping again gives
  // 0x40. Setting the low bits of 0x70 directly would give 0x74.
  a = applySgrParameter(a, modes, 31);
  EXPECT_EQ(a, 0x40);  // red foreground, shown reversed
  a = applySgrParameter(a, modes, 27);
  EXPECT_EQ(a, 0x04);
  EXPECT_FALSE(modes.reverseOn);
}

}  // namespace
}  // namespace door::screen
