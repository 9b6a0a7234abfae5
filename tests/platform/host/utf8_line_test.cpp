// The UTF-8 conversion of a host line: the door's CP437 out, the caller's
// UTF-8 in.

#include <gtest/gtest.h>

#include <string>

#include "platform/host/utf8_line.h"

namespace platform::host {
namespace {

using namespace std::string_literals;

// Does not copy s, so the string has to live until the feed that reads it returns.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string toCaller(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) appendCp437ForUtf8Caller(static_cast<std::uint8_t>(c), out);
  return out;
}

// The bytes c3 a9 are U+00E9, which is 0x82 in CP437. A glyph whose CP437 byte is a control code
// is dropped, because U+266A would turn into 0x0D and act as the Enter key. A sequence cut short
// loses only its own bytes: after c3 the letter a survives, and in c3 c3 a9 the second lead starts
// a new character.
TEST(Utf8LineTest, DecoderKeepsGlyphsAndDropsEverythingElse) {
  struct Case {
    const char* name;
    std::string in;
    std::string cp437;
  };
  const Case cases[] = {
      {"ascii and control bytes", "a\x1b[A\r\b\0z"s, "a\x1b[A\r\b\0z"s},
      {"accented letter", "caf\xc3\xa9!", "caf\x82!"},
      {"box drawing and bullet", "\xe2\x94\x80\xe2\x94\x82\xe2\x96\xa0", "\xc4\xb3\xfe"},
      {"no-break space is the blank 0xFF", "\xc2\xa0", "\xff"},
      {"greek beta typed for sharp s", "\xce\xb2", "\xe1"},
      {"no glyph: euro sign",
       "a\xe2\x82\xac"
       "b",
       "ab"},
      {"no glyph: four-byte emoji", "\xf0\x9f\x98\x80x", "x"},
      {"glyph on a control byte: note is not CR", "\xe2\x99\xaa", ""},
      {"glyph on a control byte: arrow is not ESC", "\xe2\x86\x90", ""},
      {"glyph on DEL: house", "\xe2\x8c\x82", ""},
      {"stray continuation byte",
       "\x80\xbf"
       "a",
       "a"},
      {"sequence cut short by ascii",
       "\xc3"
       "a\xe2\x94"
       "b",
       "ab"},
      {"sequence cut short by a new lead", "\xc3\xc3\xa9", "\x82"},
      {"overlong slash", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", ""},
      {"overlong ascii letter", "\xc1\x81", ""},
      {"surrogate", "\xed\xa0\x80", ""},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", ""},
      {"bytes that are never UTF-8", "\xfe\xff", ""},
  };
  for (const Case& c : cases) {
    Utf8Decoder whole;
    std::string out;
    whole.feed(bytes(c.in), out);
    EXPECT_EQ(out, c.cp437) << c.name;
    Utf8Decoder pieces;
    std::string out2;
    // Splits each multi-byte character over several feeds, so the decoder has to keep the
    // unfinished sequence between calls.
    for (const char ch : c.in) pieces.feed(bytes(std::string(1, ch)), out2);
    EXPECT_EQ(out2, c.cp437) << c.name << " byte by byte";
  }
}

TEST(Utf8LineTest, EveryHighByteGoesOutAsItsGlyphAndComesBack) {
  EXPECT_EQ(toCaller("\xc4\xb3\xfe"), "─│■");
  EXPECT_EQ(toCaller("\xb0\xb1\xb2\xdb\xfa\x82"), "░▒▓█·é");
  std::string low;
  // Begins with a NUL, which std::string holds like any other byte.
  for (int b = 0; b < 0x80; ++b) low.push_back(static_cast<char>(b));
  EXPECT_EQ(toCaller(low), low);  // control bytes and escape sequences untouched
  // The way back proves that no two high bytes share a glyph, as one of them would then return as
  // the other.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string sent = toCaller(one);
    // A single byte here would be ASCII, and so could be mistaken for a typed character or a
    // control code; the upper bound checks the constant against the longest glyph.
    EXPECT_GE(sent.size(), 2u) << b;
    EXPECT_LE(sent.size(), kUtf8BytesPerCp437Byte) << b;
    Utf8Decoder decoder;
    std::string back;
    decoder.feed(bytes(sent), back);
    EXPECT_EQ(back, one) << b;
  }
}

}  // namespace
}  // namespace platform::host
