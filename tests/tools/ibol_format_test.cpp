// The shared wall's formats: FTN addresses, stored messages, the post's
// body, what a foreign liner becomes on the wall, the config and the side
// files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ibol/ftn_address.h"
#include "ibol/ibol_config.h"
#include "ibol/ibol_state.h"
#include "ibol/moderation.h"
#include "ibol/oneliner_post.h"
#include "ibol/stored_message.h"
#include "ibol_message.h"

namespace {

using namespace std::string_literals;

// Only views the string's bytes. Temporaries passed in below live until the end of their full
// expression, so they are decoded in the same statement that makes them.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(FtnAddress, ParsesWholeAddressesOnly) {
  // A missing point reads as 0, and formatting leaves a point of 0 out again. A domain after the @
  // is accepted without changing the four numbers.
  EXPECT_EQ(ibol::parseFtnAddress("21:1/100"), (ibol::FtnAddress{21, 1, 100, 0}));
  EXPECT_EQ(ibol::parseFtnAddress("1:2/3.4@fidonet"), (ibol::FtnAddress{1, 2, 3, 4}));
  // One flaw refuses the whole text: a zone of 0 or 32768, a dot without a point, an @ without a
  // domain, a minus sign, or a blank at the end.
  for (const char* bad : {"", "21:1", "21/1:100", "0:1/1", "21:1/100.", "21:1/100 ", "21:1/x",
                          "32768:1/1", "21:1/100@", "1:2/3.4.5", "-1:2/3", "21:1/1000000"}) {
    EXPECT_FALSE(ibol::parseFtnAddress(bad)) << bad;
  }
  EXPECT_EQ(ibol::formatFtnAddress({21, 1, 100, 0}), "21:1/100");
  EXPECT_EQ(ibol::formatFtnAddress({21, 1, 100, 7}), "21:1/100.7");
}

TEST(StoredMessage, ReadsAHandMadeMessageAndWritesTheSameLayout) {
  ibol_test::HandMessage hand;
  hand.body = "line one\rline two\r";
  hand.attribute = 0x0100;
  const std::string bytes = ibol_test::handMessageBytes(hand);
  const ibol::MessageRead read = ibol::decodeStoredMessage(bytesOf(bytes));
  ASSERT_EQ(read.error, "");
  const ibol::StoredMessage& m = read.message;
  EXPECT_EQ(m.from, "Zed Writer");
  EXPECT_EQ(m.to, "IBBS1LINE");
  EXPECT_EQ(m.subject, "InterBBS Oneliner");
  EXPECT_EQ(m.dateTime, "02 Jan 27  20:41:07");
  EXPECT_EQ(m.origZone, 21);
  EXPECT_EQ(m.origNet, 3);
  EXPECT_EQ(m.origNode, 5);
  EXPECT_EQ(m.attribute, ibol::kAttrLocal);
  EXPECT_EQ(m.body, hand.body);

  // Comparing every byte also covers header fields not checked one by one above, and the NUL that
  // closes the body.
  const std::vector<std::uint8_t> again = ibol::encodeStoredMessage(m);
  EXPECT_EQ(std::string(again.begin(), again.end()), bytes);
}

TEST(StoredMessage, FieldsWithoutTheirNulAndBadSizes) {
  ibol_test::HandMessage hand;
  hand.from = std::string(36, 'F');  // fills the field: no NUL
  std::string bytes = ibol_test::handMessageBytes(hand);
  bytes.pop_back();  // the body's NUL too
  // The body was empty, so with its NUL gone "tail" is all of it, ended by the end of the data.
  // The sender likewise ends at the field's 36 bytes and does not run on into the next field.
  bytes += "tail";
  const ibol::MessageRead read = ibol::decodeStoredMessage(bytesOf(bytes));
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.message.from, std::string(36, 'F'));
  EXPECT_EQ(read.message.body, "tail");

  EXPECT_NE(ibol::decodeStoredMessage(bytesOf(bytes.substr(0, 189))).error, "");
  EXPECT_NE(ibol::decodeStoredMessage(bytesOf(std::string(ibol::kMaxMessageBytes + 1, 'x'))).error,
            "");
  // Cut to the fields' room on the way out, with their NULs.
  ibol::StoredMessage long_;
  long_.from = std::string(50, 'a');
  long_.subject = std::string(100, 's');
  const auto out = ibol::encodeStoredMessage(long_);
  // The body is empty, so only its closing NUL follows the header.
  ASSERT_EQ(out.size(), ibol::kMessageHeaderSize + 1);
  // The sender takes the first 36 bytes, so 50 letters are cut to 35 and a NUL at index 35. The
  // subject starts at 72 and is 72 long, which puts its NUL at 143.
  EXPECT_EQ(out[35], 0);
  EXPECT_EQ(out[72 + 71], 0);
}

TEST(StoredMessage, Dates) {
  EXPECT_EQ(ibol::fidoDateTime(2027, 1, 2, 20, 41, 7), "02 Jan 27  20:41:07");
  // The stored year has two digits: 27 reads back as 2027 and 99 as 1999. Seconds are dropped in
  // the ISO form, and the layout with a weekday and no seconds is read as well.
  EXPECT_EQ(ibol::isoFromFidoDateTime("02 Jan 27  20:41:07"), "2027-01-02 20:41");
  EXPECT_EQ(ibol::isoFromFidoDateTime("31 Dec 99  23:59:00"), "1999-12-31 23:59");
  EXPECT_EQ(ibol::isoFromFidoDateTime("Sat  2 Jan 27 20:41"), "2027-01-02 20:41");
  for (const char* bad :
       {"", "02 Foo 27  20:41:07", "32 Jan 27  20:41:07", "02 Jan 27  24:00:00", "02 Jan"}) {
    EXPECT_EQ(ibol::isoFromFidoDateTime(bad), "") << bad;
  }
}

TEST(OnelinerPost, ReadsBodiesOfOtherBoards) {
  const ibol::PostRead read =
      ibol::parsePost(ibol_test::handPostBody("Zed", "Far Board", "|12hello |07there"));
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.post.author, "Zed");
  EXPECT_EQ(read.post.source, "Far Board");
  EXPECT_EQ(read.post.text, "|12hello |07there");
  EXPECT_EQ(read.post.msgidAddress, (ibol::FtnAddress{21, 3, 5, 0}));
  EXPECT_EQ(read.post.originAddress, (ibol::FtnAddress{21, 3, 5, 0}));

  // LF and CR LF line ends, keys in any case, several Oneliner lines
  // joined, the eleventh left out, a UTF-8 charset kludge.
  std::string body =
      "\x01"
      "CHRS: UTF-8 4\r\nauthor:  Amy \nSOURCE: B\n";
  for (int i = 1; i <= 11; ++i) body += "Oneliner: " + std::to_string(i) + "\n";
  const ibol::PostRead many = ibol::parsePost(body);
  ASSERT_EQ(many.error, "");
  EXPECT_EQ(many.post.author, "Amy");
  EXPECT_EQ(many.post.text, "1 2 3 4 5 6 7 8 9 10");
  EXPECT_TRUE(many.post.utf8);
}

TEST(OnelinerPost, MalformedPostsSayWhy) {
  // An empty body lacks all three lines, and Author is the one reported. A line that is there but
  // blank gets a message of its own, apart from a missing one.
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"Source: B\rOneliner: x\r", "no Author line"},
      {"Author:\rSource: B\rOneliner: x\r", "an empty Author line"},
      {"Author: A\rOneliner: x\r", "no Source line"},
      {"Author: A\rSource: B\r", "no Oneliner line"},
      {"Author: A\rSource: B\rOneliner:   \r", "only empty Oneliner lines"},
      {"", "no Author line"},
  };
  for (const auto& c : cases) EXPECT_EQ(ibol::parsePost(c.body).error, c.error) << c.body;
}

TEST(OnelinerPost, WhatTheExportWritesReadsBack) {
  // The fifth value follows the address in the MSGID line and the last one goes on the tear line;
  // the address is written twice, in MSGID and in Origin.
  ibol::PostToWrite out{"Bob", "Home Board", "|09hi all", {21, 1, 100, 0}, "0000abcd", "kw 1"};
  const std::string body = ibol::buildPostBody(out);
  // The literal is broken after \x01 because a hex escape takes in every hex digit that follows,
  // and the C of CHRS is one.
  EXPECT_EQ(body,
            "\x01MSGID: 21:1/100 0000abcd\r\x01"
            "CHRS: CP437 2\rAuthor: Bob\rSource: Home Board\r"
            "Oneliner: |09hi all\r--- kw 1\r * Origin: Home Board (21:1/100)\r");
  const ibol::PostRead read = ibol::parsePost(body);
  EXPECT_EQ(read.post.author, "Bob");
  EXPECT_EQ(read.post.text, "|09hi all");
  EXPECT_EQ(read.post.msgidAddress, out.address);
}

TEST(Moderation, CleansTextToWhatTheDoorSpeaks) {
  // The number decides what stays: |12, |07 and |59 do, |60 and |99 go; @X14 stays while @X1F and
  // @X0E go. The s suffix on one input keeps its NUL inside the string, since without it the text
  // would end there and the e would not be tested.
  const struct {
    std::string in;
    bool utf8;
    std::string out;
  } cases[] = {
      {"|12red |07grey |59x", false, "|12red |07grey |59x"},  // the door's own codes stay
      {"|UNname |CR|PAx |60y |99z", false, "name x y z"},     // other boards' codes go
      {"@X1Fhex @X0Eattr @X14blue @x07", false, "hex attr @X14blue @x07"},
      {"\x1b[1;31mred\x1b[0m \x1b"
       "cx",
       false, "red x"},  // no escape sequence survives
      {"a\rb\nc\bd\0e"s, false, "abcde"},
      {"bell\x07 stays", false, "bell\x07 stays"},
      {"a|b | c|1", false, "a|b | c|1"},
      {"caf\xc3\xa9 \xe2\x82\xac", true, "caf\x82 ?"},  // UTF-8 to CP437, no glyph: ?
      {"  blanks  ", false, "blanks"},
  };
  for (const auto& c : cases) EXPECT_EQ(ibol::cleanPostText(c.in, c.utf8), c.out) << c.in;
}

TEST(Moderation, WallEntryCutsAsTheDoorsInputDoes) {
  // The name is padded to 6. 67 less 6 would leave 61 for the liner, so the flat limit of 60
  // decides here; with a longer name the shared 67 does.
  const ibol::WallEntry shortName = ibol::wallEntry("Al", std::string(70, 'x'));
  ASSERT_EQ(shortName.error, "");
  EXPECT_EQ(shortName.record.name.view(), "Al    ");
  EXPECT_EQ(shortName.record.liner.size(), 60u);
  EXPECT_EQ(shortName.record.times, 0);
  // 67 less a name of 20: 47.
  EXPECT_EQ(ibol::wallEntry(std::string(20, 'n'), std::string(70, 'x')).record.liner.size(), 47u);
  EXPECT_EQ(ibol::wallEntry(std::string(40, 'n'), "x").record.name.size(), 30u);
  // A code cut in half at the limit goes with the cut.
  for (const std::string tail : {"|1", "|", "@X1", "@X", "@"}) {
    // The tail ends exactly at character 60. With "|1" that is 58 x's and then "|15 more": the cut
    // falls inside the code, the half left over is dropped too, and 58 characters remain.
    const std::string kept(60 - tail.size(), 'x');
    EXPECT_EQ(ibol::wallEntry("Al", kept + tail + "5 more").record.liner.view(), kept) << tail;
  }
  // 57 and 3 make 60, so this code just fits and is kept whole.
  EXPECT_EQ(ibol::wallEntry("Al", std::string(57, 'x') + "|15").record.liner.size(), 60u);
  EXPECT_EQ(ibol::wallEntry("\x01\x02", "x").error, "nothing left of the Author name");
  EXPECT_EQ(ibol::wallEntry("Al", "").error, "nothing left of the liner");
}

TEST(Moderation, TwitsMatchNamesAndBoardsWithoutCase) {
  ibol::TwitList twits;
  // Lines are trimmed, the \r included, and blank lines and # comments add no entry. A lookup is
  // trimmed too but has to match the whole name, so "Spammy" alone finds nothing.
  for (const char* line : {"# comment", "", "  Spammy McSpam \r", "Bad Board"}) twits.add(line);
  EXPECT_TRUE(twits.has("spammy mcspam"));
  EXPECT_TRUE(twits.has(" BAD BOARD"));
  EXPECT_FALSE(twits.has("Spammy"));
  EXPECT_FALSE(twits.has("# comment"));
}

TEST(IbolConfig, KeysDefaultsAndErrors) {
  const ibol::ConfigRead good = ibol::parseIbolConfig(
      "; shared wall\r\nArea=msg/fsx_dat\r\nboard = My Board \r\nADDRESS=21:1/100.2\r\n"
      "Twits=twits.txt\r\n");
  ASSERT_EQ(good.error, "");
  EXPECT_EQ(good.config.area, "msg/fsx_dat");
  // No Tag= is given, so the tag comes from the last part of the area path in upper case:
  // msg/fsx_dat gives FSX_DAT.
  EXPECT_EQ(good.config.tag, "FSX_DAT");
  EXPECT_EQ(good.config.board, "My Board");
  EXPECT_EQ(good.config.address, (ibol::FtnAddress{21, 1, 100, 2}));
  EXPECT_EQ(good.config.twits, "twits.txt");

  const std::string base = "Area=a\nBoard=B\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {base + "Address=21:1\n", "line 3: Address= '21:1' is not zone:net/node[.point]"},
      {base, "no Address= line"},
      {"Board=B\nAddress=1:1/1\n", "no Area= line"},
      {base + "Address=1:1/1\nArea=b\n", "line 4: Area given twice"},
      {base + "Address=1:1/1\nColour=3\n", "line 4: unknown key 'Colour'"},
      {base + "Address=1:1/1\njust words\n", "line 4: not Key=Value"},
      {base + "Address=1:1/1\nTag=FSX DAT\n", "line 4: Tag= needs an area tag without blanks"},
      {"Area=a\nBoard=" + std::string(51, 'b') + "\n",
       "line 2: Board= is longer than 50 characters"},
      {"Area=a\nBoard=B\x1b[1m\n", "line 2: a control character in the value"},
  };
  for (const auto& c : cases) EXPECT_EQ(ibol::parseIbolConfig(c.text).error, c.error) << c.text;
}

TEST(IbolState, SideFilesKeepEveryByte) {
  ibol::SourceFile sources;
  // The tab, backslash, newline and control byte are values that a text file could easily mistake
  // for its own layout; all must come back unchanged.
  sources.sources.push_back({"Far\tBoard\\", "2027-01-02 20:41", "Zed   ",
                             "|12a\x01"
                             "b\n"});
  const ibol::SourceFile back = ibol::parseSourceFile(ibol::formatSourceFile(sources));
  ASSERT_EQ(back.sources.size(), 1u);
  EXPECT_EQ(back.sources[0].board, "Far\tBoard\\");
  EXPECT_EQ(back.sources[0].liner,
            "|12a\x01"
            "b\n");
  wall::WallRecord record;
  // The padding blanks belong to the name and are part of what find is given.
  record.name = "Zed   ";
  record.liner = std::string_view(
      "|12a\x01"
      "b\n");
  EXPECT_NE(back.find(record), nullptr);
  // The board is matched without regard to case, and the same liner under another board does not
  // count as seen.
  EXPECT_TRUE(back.seen("far\tboard\\",
                        "|12a\x01"
                        "b\n"));
  EXPECT_FALSE(back.seen("Other",
                         "|12a\x01"
                         "b\n"));

  ibol::ExportState state;
  state.lastRead = 41;
  // The largest 32-bit value, to show that the serial is neither cut nor read as negative on the
  // way back.
  state.serial = 0xFFFFFFFF;
  state.sent.push_back(record);
  // The unknown last line is passed over without losing the entries before it.
  const ibol::ExportState again = ibol::parseExportState(ibol::formatExportState(state) + "junk\n");
  EXPECT_EQ(again.lastRead, 41u);
  EXPECT_EQ(again.serial, 0xFFFFFFFFu);
  ASSERT_EQ(again.sent.size(), 1u);
  EXPECT_EQ(again.sent[0].liner.view(), record.liner.view());
}

}  // namespace
