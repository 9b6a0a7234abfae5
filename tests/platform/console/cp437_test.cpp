/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, and the UTF-8
 * encoder. A character without a glyph gives no value rather than a lookalike letter, but a few
 * equivalents, such as Greek mu, are accepted.
 */
#include <gtest/gtest.h>

#include "platform/console/cp437.h"

namespace platform::console {
namespace {

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  // Byte 0 is left out because it shows as a space, which cannot map back to 0.
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), byte) << b;
  }
  EXPECT_EQ(cp437ToUnicode(0x00), U' ');
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
  };
  const Case cases[] = {{0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
                        {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x18, U'\u2191'}, {0x1A, U'\u2192'},
                        {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB3, U'\u2502'},
                        {0xC4, U'\u2500'}, {0xDB, U'\u2588'}, {0xE3, U'\u03C0'}, {0xF9, U'\u2219'},
                        {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.byte), c.unicode) << int{c.byte};
}

TEST(Cp437, CharactersWithoutAGlyph) {
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign
  EXPECT_EQ(unicodeToCp437(U'\u00C0'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'\u03BC'), 0xE6);  // Greek mu for the micro sign
  EXPECT_EQ(unicodeToCp437(U'a'), 'a');
}

TEST(Cp437, Utf8Encoding) {
  std::string s;
  for (char32_t c : {U'A', U'\u00E9', U'\u2591', U'\U0001F600', char32_t{0xD800}}) appendUtf8(s, c);
  // One, two, three and four byte sequences in turn; the lone surrogate 0xD800 cannot be encoded
  // and becomes the replacement character, EF BF BD.
  EXPECT_EQ(s, "A\xc3\xa9\xe2\x96\x91\xf0\x9f\x98\x80\xef\xbf\xbd");
}

}  // namespace
}  // namespace platform::console
