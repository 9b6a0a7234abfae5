#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/key_decoder.h"

namespace platform::host {
namespace {

constexpr std::uint8_t S = 0x02;  // left Shift
constexpr std::uint8_t C = 0x04;  // Ctrl
constexpr std::uint8_t A = 0x08;  // Alt

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Decodes the input whole, then byte by byte, and expects the same keys;
// the input ends with finish() (a pending lone Esc completes).
std::vector<DecodedKey> decode(const std::string& input,
                               KeyDecoder::Input mode = KeyDecoder::Input::kTerminal) {
  KeyDecoder whole(mode);
  whole.feed(bytes(input), 0);
  whole.finish();
  KeyDecoder pieces(mode);
  for (char c : input) pieces.feed(static_cast<std::uint8_t>(c), 0);
  pieces.finish();
  const auto keys = whole.takeKeys();
  EXPECT_EQ(keys, pieces.takeKeys()) << "pieces differ for " << input;
  return keys;
}

struct Case {
  std::string_view input;
  std::uint16_t key;
  std::uint8_t shift;
};

TEST(KeyDecoder, TerminalKeys) {
  const Case cases[] = {
      // Plain keys and control bytes.
      {"a", 0x1E61, 0},
      {"A", 0x1E41, 0},
      {"1", 0x0231, 0},
      {" ", 0x3920, 0},
      {"\r", 0x1C0D, 0},
      {"\n", 0x1C0A, C},
      {"\x7f", 0x0E08, 0},
      {"\x08", 0x0E08, 0},
      {"\t", 0x0F09, 0},
      {"\x03", 0x2E03, C},
      {"\x1a", 0x2C1A, C},
      {"\x1c", 0x2B1C, C},
      {std::string_view("\0", 1), 0x0300, C},  // Ctrl-@ is Ctrl-2 on the PC
      {"\x1b", 0x011B, 0},
      // Function keys: SS3, CSI with modifiers, "~" forms, Linux console.
      {"\x1bOP", 0x3B00, 0},
      {"\x1bOS", 0x3E00, 0},
      {"\x1b[11~", 0x3B00, 0},
      {"\x1b[15~", 0x3F00, 0},
      {"\x1b[21~", 0x4400, 0},
      {"\x1b[23~", 0x8500, 0},
      {"\x1b[24~", 0x8600, 0},
      {"\x1b[1;2P", 0x5400, S},
      {"\x1b[1;5P", 0x5E00, C},
      {"\x1b[1;3P", 0x6800, A},
      {"\x1bO2P", 0x5400, S},
      {"\x1b[15;2~", 0x5800, S},
      {"\x1b[21;3~", 0x7100, A},
      {"\x1b[24;5~", 0x8A00, C},
      {"\x1b[23;2~", 0x8700, S},
      {"\x1b[[A", 0x3B00, 0},
      {"\x1b[[E", 0x3F00, 0},
      // Cursor and editing keys.
      {"\x1b[A", 0x4800, 0},
      {"\x1bOA", 0x4800, 0},
      {"\x1b[B", 0x5000, 0},
      {"\x1b[C", 0x4D00, 0},
      {"\x1b[D", 0x4B00, 0},
      {"\x1b[H", 0x4700, 0},
      {"\x1b[F", 0x4F00, 0},
      {"\x1bOH", 0x4700, 0},
      {"\x1b[1~", 0x4700, 0},
      {"\x1b[4~", 0x4F00, 0},
      {"\x1b[7~", 0x4700, 0},
      {"\x1b[2~", 0x5200, 0},
      {"\x1b[3~", 0x5300, 0},
      {"\x1b[5~", 0x4900, 0},
      {"\x1b[6~", 0x5100, 0},
      {"\x1b[1;2A", 0x4800, S},
      {"\x1b[1;2D", 0x4B00, S},
      {"\x1b[5;2~", 0x4900, S},
      {"\x1b[2;2~", 0x5200, S},
      {"\x1b[3;2~", 0x5300, S},
      {"\x1b[1;2H", 0x4700, S},
      {"\x1b[1;2F", 0x4F00, S},
      {"\x1b[1;5A", 0x8D00, C},
      {"\x1b[1;5C", 0x7400, C},
      {"\x1b[1;3B", 0xA000, A},
      {"\x1b[6;3~", 0xA100, A},
      {"\x1b[1;6A", 0x8D00, S | C},
      {"\x1b\x1b[A", 0x9800, A},
      {"\x1b[Z", 0x0F00, S},
      // rxvt's own forms: lower-case arrows, "$" "^" "@" for the "~" keys.
      {"\x1b[a", 0x4800, S},
      {"\x1b[b", 0x5000, S},
      {"\x1b[c", 0x4D00, S},
      {"\x1b[d", 0x4B00, S},
      {"\x1bOa", 0x8D00, C},
      {"\x1bOd", 0x7300, C},
      {"\x1b[2$", 0x5200, S},
      {"\x1b[3$", 0x5300, S},
      {"\x1b[5$", 0x4900, S},
      {"\x1b[6$", 0x5100, S},
      {"\x1b[7$", 0x4700, S},
      {"\x1b[8$", 0x4F00, S},
      {"\x1b[5^", 0x8400, C},
      {"\x1b[3@", 0x9300, S | C},
      {"\x1b\x1b[a", 0x9800, A | S},
      // Alt with letters, digits and keys (ESC prefix).
      {"\x1b"
       "a",
       0x1E00, A},
      {"\x1bq", 0x1000, A},
      {"\x1bz", 0x2C00, A},
      {"\x1bH", 0x2300, A | S},
      {"\x1b"
       "1",
       0x7800, A},
      {"\x1b"
       "0",
       0x8100, A},
      {"\x1b-", 0x8200, A},
      {"\x1b\r", 0x1C00, A},
      {"\x1b\x7f", 0x0E00, A},
      {"\x1b\x01", 0x1E00, A | C},
      // UTF-8 mapped back to CP437.
      {"\xc3\xa9", 0x0082, 0},
      {"\xe2\x96\x91", 0x00B0, 0},
      {"\xe2\x98\xba", 0x0001, 0},
      {"\xc2\xa0", 0x00FF, 0},
  };
  for (const Case& c : cases) {
    const std::string input(c.input);
    const auto keys = decode(input);
    ASSERT_EQ(keys.size(), 1u) << input;
    EXPECT_EQ(keys[0].key, c.key) << input;
    EXPECT_EQ(keys[0].shift, c.shift) << input;
  }
}

TEST(KeyDecoder, UnknownOrBrokenInputIsDroppedWhole) {
  const char* cases[] = {
      "\x1b[200~",                    // bracketed paste start
      "\x1b[99~",                     // no such key
      "\x1b[1;2;3A",                  // three fields
      "\x1b[?1;2c",                   // a device attribute report
      "\x1b[12;40R",                  // a cursor position report, not Shift-F3
      "\x1b[1 q",                     // an intermediate byte
      "\x1b[?1;2$y",                  // a mode report: "$" ends only rxvt's keys
      "\x1b[$",                       // "$" with no key number
      "\x1b[9$",                      // no such key
      "\x1b[1;2a",                    // rxvt's arrows take no modifier field
      "\x1b[2:3~",                    // sub-parameters
      "\x1bOx",                       // keypad in application mode
      "\x1b[[Z",                      // not a Linux console F key
      "\x1b[123456789012345678901~",  // parameters beyond the bound
      "\xe2\x82\xac",                 // the euro sign has no CP437 glyph
      "\xc0\xaf",                     // overlong
      "\xe0\x83\xa9",                 // overlong
      "\xed\xa0\x80",                 // a surrogate
      "\x80\xbf",                     // stray continuation bytes
      "\xf8\x88\x80",                 // invalid lead
  };
  for (const char* input : cases) EXPECT_TRUE(decode(input).empty()) << input;
}

TEST(KeyDecoder, SequencesBreakOffAtControlBytes) {
  // A new ESC inside a sequence starts over; a broken UTF-8 character is
  // dropped and the byte that broke it counts.
  EXPECT_EQ(decode("\x1b[1\x1b[A"), (std::vector<DecodedKey>{{0x4800, 0}}));
  EXPECT_EQ(decode("\xc3Y"), (std::vector<DecodedKey>{{0x1559, 0}}));
  EXPECT_EQ(decode("\x1b[\r"), (std::vector<DecodedKey>{{0x1C0D, 0}}));
}

TEST(KeyDecoder, MixedStreamKeepsItsOrder) {
  const auto keys = decode("Hi\x1b[1;2A\x1bOQ\xc3\xbc\x1bx\r");
  const std::vector<DecodedKey> expected = {{0x2348, 0}, {0x1769, 0}, {0x4800, S}, {0x3C00, 0},
                                            {0x0081, 0}, {0x2D00, A}, {0x1C0D, 0}};
  EXPECT_EQ(keys, expected);
}

TEST(KeyDecoder, LoneEscWaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.feed(0x1B, 1000);
  EXPECT_FALSE(d.hasKeys());
  EXPECT_EQ(d.deadlineMs(), 1000 + KeyDecoder::kEscapeWaitMs);
  d.expire(1049);
  EXPECT_FALSE(d.hasKeys());
  d.feed('[', 1049);  // in time: a sequence
  d.feed('B', 1090);
  EXPECT_EQ(d.takeKeys(), (std::vector<DecodedKey>{{0x5000, 0}}));

  d.feed(0x1B, 2000);
  d.expire(2050);
  EXPECT_EQ(d.takeKeys(), (std::vector<DecodedKey>{{0x011B, 0}}));
  EXPECT_EQ(d.deadlineMs(), std::nullopt);

  // A byte that comes too late is a key of its own, after the Esc.
  d.feed(0x1B, 3000);
  d.feed('a', 3100);
  EXPECT_EQ(d.takeKeys(), (std::vector<DecodedKey>{{0x011B, 0}, {0x1E61, 0}}));
}

TEST(KeyDecoder, UnfinishedSequencesOnTimeout) {
  struct TimeoutCase {
    const char* input;
    std::vector<DecodedKey> keys;
  };
  const TimeoutCase cases[] = {
      {"\x1b\x1b", {{0x011B, 0}, {0x011B, 0}}},
      {"\x1b[", {{0x1A00, A}}},      // Alt-[
      {"\x1bO", {{0x1800, A | S}}},  // Alt-Shift-O
      {"\x1b[1;", {}},               // half a sequence is dropped
      {"\xe2\x96", {}},
  };
  for (const TimeoutCase& c : cases) {
    KeyDecoder d;
    d.feed(bytes(c.input), 0);
    d.expire(KeyDecoder::kEscapeWaitMs);
    EXPECT_EQ(d.takeKeys(), c.keys) << c.input;
  }
}

TEST(KeyDecoder, PlainInputTakesBytesAsTheyAre) {
  using Mode = KeyDecoder::Input;
  EXPECT_EQ(
      decode("Y\r\n\n\r\x82", Mode::kPlain),
      (std::vector<DecodedKey>{{0x1559, 0}, {0x1C0D, 0}, {0x1C0D, 0}, {0x1C0D, 0}, {0x0082, 0}}));
  // Escape sequences still work, and a final Esc is delivered at the end.
  EXPECT_EQ(decode("\x1b[1;2A\x1b", Mode::kPlain),
            (std::vector<DecodedKey>{{0x4800, S}, {0x011B, 0}}));
  // Alt-Enter with a line end of either kind is one key.
  EXPECT_EQ(decode("\x1b\r\n\x1b\n", Mode::kPlain),
            (std::vector<DecodedKey>{{0x1C00, A}, {0x1C00, A}}));
}

}  // namespace
}  // namespace platform::host
