// The ",auto" line's reading of a terminal's answers, fed whole and byte
// by byte, and the telnet side's TERMINAL-TYPE and NAWS.

#include <gtest/gtest.h>

#include <string>

#include "platform/host/telnet.h"
#include "platform/host/terminal_probe.h"

namespace platform::host {
namespace {

using namespace std::string_literals;

// Runs tables of canned input through three stateful parsers and compares what each one reports or
// passes on. Nearly every input goes to two fresh objects, one given it in a single feed and one a
// byte at a time, so a parser that loses its place between feeds fails here. The probe reads the
// terminal's reports, the late-answer filter then keeps stragglers out of the caller's keys, and
// the telnet decoder learns type and size from negotiation instead.
std::span<const std::uint8_t> bytes(const std::string& s) {
  // The span only points into the string, so the string must outlive the call that reads it. A
  // temporary in the argument list does, since it lives to the end of the full expression.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Columns and rows stay 0 when no third report came. The cleanup is the exact byte string that
// wipes the test characters and puts the cursor back.
struct ProbeCase {
  const char* name;
  std::string answers;
  CallerCharset charset;
  bool cterm;
  int columns;
  int rows;
  std::string cleanup;
};

TEST(TerminalProbeTest, ReadsTheAnswersOfEachKindOfTerminal) {
  // This is the device answer that makes cterm() true. The junk row's shorter 67;84c and its 1090
  // in place of 109 must not match it.
  const std::string ctermDa = "\x1b[=67;84;101;114;109;49;46;50c";
  // The first two reports are row;column before and after the test characters, and the third is
  // the size. Staying at column 1 or reaching 2 reads as UTF-8; going from 1 to 4 means three
  // glyphs, so CP437. At the margin 1;79 becomes 2;2, because the glyphs fill columns 79 and 80
  // and then column 1 of the next row, so the cleanup must erase on both rows. With no first
  // report the position is unknown, and the cleanup falls back on restoring a saved cursor.
  const ProbeCase cases[] = {
      {"utf8 stays put", "\x1b[3;1R\x1b[3;1R\x1b[?62;22c\x1b[25;80R", CallerCharset::kUtf8, false,
       80, 25, "\x1b[3;1H"},
      {"utf8 giving the character a column", "\x1b[3;1R\x1b[3;2R\x1b[24;132R", CallerCharset::kUtf8,
       false, 132, 24, "\x1b[3;1H \x1b[3;1H"},
      {"cp437 draws three glyphs", "\x1b[1;1R\x1b[1;4R" + ctermDa + "\x1b[25;80R",
       CallerCharset::kCp437, true, 80, 25, "\x1b[1;1H   \x1b[1;1H"},
      {"cterm wins over the reports", "\x1b[1;1R\x1b[1;1R" + ctermDa + "\x1b[50;80R",
       CallerCharset::kCp437, true, 80, 50, "\x1b[1;1H"},
      {"cp437 wrapping at the margin", "\x1b[1;79R\x1b[2;2R\x1b[25;80R", CallerCharset::kCp437,
       false, 80, 25, "\x1b[1;79H\x1b[K\x1b[2;2H\x1b[1K\x1b[1;79H"},
      {"silent", "", CallerCharset::kCp437, false, 0, 0, "\0338\x1b[u\x1b[K"},
      {"half an answer", "\x1b[1;", CallerCharset::kCp437, false, 0, 0, "\0338\x1b[u\x1b[K"},
      {"one report, then silence", "\x1b[4;7R", CallerCharset::kCp437, false, 0, 0,
       "\x1b[4;7H\x1b[K"},
      {"two reports, no size", "\x1b[2;1R\x1b[2;1R", CallerCharset::kUtf8, false, 0, 0,
       "\x1b[2;1H"},
      {"keys typed among the answers", "y\x1b[2;5R\r\x1b[2;5Rq\x1b[25;80R", CallerCharset::kUtf8,
       false, 80, 25, "\x1b[2;5H"},
      {"half an answer cut by the next", "\x1b[2\x1b[2;1R\x1b[2;1R\x1b[25;80R",
       CallerCharset::kUtf8, false, 80, 25, "\x1b[2;1H"},
      {"junk: too long, malformed, other finals, a fake cterm",
       "\x1b[" + std::string(200, '1') + "R\x1b[1;1;1R\x1b[;5R\x1b[0;0R\x1b[1;1H\x1b[=67;84c" +
           "\x1b[=67;84;101;114;1090c\x1b[2\x01;1R\xff\xfe",
       CallerCharset::kCp437, false, 0, 0, "\0338\x1b[u\x1b[K"},
      {"huge numbers are held to a bound", "\x1b[1;1R\x1b[1;1R\x1b[99999999999999;99999999999R",
       CallerCharset::kUtf8, false, 9999, 9999, "\x1b[1;1H"},
  };
  for (const ProbeCase& c : cases) {
    TerminalProbe whole;
    whole.feed(bytes(c.answers));
    TerminalProbe pieces;
    for (const char ch : c.answers) pieces.feed(bytes(std::string(1, ch)));
    for (const TerminalProbe* p : {&whole, &pieces}) {
      EXPECT_EQ(p->charset(), c.charset) << c.name;
      EXPECT_EQ(p->cterm(), c.cterm) << c.name;
      EXPECT_EQ(p->columns(), c.columns) << c.name;
      EXPECT_EQ(p->rows(), c.rows) << c.name;
      EXPECT_EQ(p->cleanup(), c.cleanup) << c.name;
    }
  }
}

// Two reports settle the character set but leave the size open, so the probe must go on waiting
// until the third.
TEST(TerminalProbeTest, IsCompleteAtTheThirdReport) {
  TerminalProbe p;
  p.feed(bytes("\x1b[1;1R\x1b[1;1R"));
  EXPECT_FALSE(p.complete());
  p.feed(bytes("\x1b[25;80R"));
  EXPECT_TRUE(p.complete());
  p.feed(bytes("\x1b[9;9R"));  // a late fourth changes nothing
  EXPECT_EQ(p.rows(), 25);
}

TEST(LateAnswerFilterTest, TakesOutWholeLateAnswersOnlyAndKeepsTheRestInOrder) {
  struct Case {
    const char* name;
    int owed;
    std::string in;
    std::string out;
    bool stillOn;
  };
  // Only a cursor report counts against the number owed: with 2 owed and one taken out, the filter
  // stays on, and at 0 it passes everything. A device answer is removed without being counted.
  // Whatever turns out not to be an answer must come out unchanged, including the escape that was
  // held back while it was still undecided.
  const Case cases[] = {
      {"the last report", 1, "\x1b[25;80Rabc", "abc", false},
      {"keys and arrows among them", 2, "a\x1b[Ab\x1b[5;5Rc", "a\x1b[Abc", true},
      {"a late device answer", 1, "\x1b[?62;22cx\x1b[=67;84c", "x", true},
      {"a lone escape then a key", 1, "\x1bx", "\x1bx", true},
      {"escape escape", 1, "\x1b\x1b[1;1R", "\x1b\x1b[1;1R", true},
      {"too long for an answer", 1, "\x1b[" + std::string(60, '1') + "R",
       "\x1b[" + std::string(60, '1') + "R", true},
      {"not a report", 1, "\x1b[1;2;3R\x1b[;R", "\x1b[1;2;3R\x1b[;R", true},
      {"off", 0, "\x1b[3;1R", "\x1b[3;1R", false},
  };
  for (const Case& c : cases) {
    LateAnswerFilter whole;
    whole.expect(c.owed);
    std::string out;
    whole.feed(bytes(c.in), out);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(whole.on(), c.stillOn) << c.name;
    LateAnswerFilter pieces;
    pieces.expect(c.owed);
    std::string out2;
    for (const char ch : c.in) pieces.feed(bytes(std::string(1, ch)), out2);
    EXPECT_EQ(out2, c.out) << c.name;
  }
  // An unfinished sequence is withheld from the output. Stopping the filter has to hand it over,
  // or keys the caller really typed would be lost.
  LateAnswerFilter held;
  held.expect(1);
  std::string out;
  held.feed(bytes("q\x1b[1"), out);
  EXPECT_EQ(out, "q");
  held.stop(out);
  EXPECT_EQ(out, "q\x1b[1");
  EXPECT_FALSE(held.on());
}

TEST(TelnetTerminalTest, AskedClientsTellTypeAndSizeAndRefusalsSettle) {
  struct Case {
    const char* name;
    std::string in;
    std::string replies;
    TelnetTerminal told;
  };
  // The decoder sends this request once the client says WILL to TERMINAL-TYPE. A WILL for the
  // window size gets no reply, as the client sends the size by itself.
  const std::string sendType = "\xff\xfa\x18\x01\xff\xf0";
  // Settled means that no more is to be expected: a refusal settles with empty values, while a
  // bare WILL does not. Sizes are two bytes each, high byte first, so 00 50 00 18 is 80 by 24. A
  // data byte of 255 is sent twice, so 00 FF FF 00 19 is 255 by 25. The s suffix keeps a literal's
  // zero bytes, and "AN" starts a new literal because its A would otherwise be read as a hex digit
  // of the escape before it.
  const Case cases[] = {
      {"both told",
       "\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
       "\xff\xfa\x18\x00xterm-256color\xff\xf0"s,
       sendType,
       {"xterm-256color", 80, 24, true, true}},
      {"both refused", "\xff\xfc\x18\xff\xfc\x1f", "", {"", 0, 0, true, true}},
      {"silence", "", "", {"", 0, 0, false, false}},
      {"will without the subnegotiations",
       "\xff\xfb\x18\xff\xfb\x1f",
       sendType,
       {"", 0, 0, false, false}},
      {"a width of 255 doubled, the type's control bytes dropped",
       "\xff\xfb\x1f\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0"
       "\xff\xfb\x18\xff\xfa\x18\x00"
       "AN\x1bSI\x07\xff\xf0"s,
       sendType,
       {"ANSI", 255, 25, true, true}},
      {"a subnegotiation too long is skipped whole",
       "\xff\xfb\x18\xff\xfa\x18\x00" + std::string(500, 'x') + "\xff\xf0" +
           "\xff\xfa\x18\x00vt100\xff\xf0"s,
       sendType,
       {"vt100", 0, 0, true, false}},
      {"a size nobody agreed to is ignored",
       "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s,
       "",
       {"", 0, 0, false, false}},
      {"a short size is ignored",
       "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\xff\xf0"s,
       "",
       {"", 0, 0, false, false}},
  };
  for (const Case& c : cases) {
    TelnetDecoder whole;
    std::string asked;
    whole.askTerminal(asked);
    EXPECT_EQ(asked, "\xff\xfd\x18\xff\xfd\x1f") << c.name;
    std::string data, replies;
    whole.feed(bytes(c.in), data, replies);
    TelnetDecoder pieces;
    pieces.askTerminal(asked);
    std::string data2, replies2;
    for (const char ch : c.in) pieces.feed(bytes(std::string(1, ch)), data2, replies2);
    for (const TelnetDecoder* d : {&whole, &pieces}) {
      const TelnetTerminal& t = d->terminal();
      EXPECT_EQ(t.type, c.told.type) << c.name;
      EXPECT_EQ(t.columns, c.told.columns) << c.name;
      EXPECT_EQ(t.rows, c.told.rows) << c.name;
      EXPECT_EQ(t.typeSettled, c.told.typeSettled) << c.name;
      EXPECT_EQ(t.sizeSettled, c.told.sizeSettled) << c.name;
    }
    // Negotiation is consumed by the decoder and must never show up as typed data.
    EXPECT_EQ(data, "") << c.name;
    EXPECT_EQ(replies, c.replies) << c.name;
    EXPECT_EQ(replies2, c.replies) << c.name;
  }
}

}  // namespace
}  // namespace platform::host
