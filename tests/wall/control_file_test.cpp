/*
 * Checks how the wall's control file becomes settings. Bytes are fed to a reader in pieces of any
 * size, finish() closes the last line, and each complete line is applied to the settings by its
 * key. The same line function is also tested alone on default settings. Line ends, the Ctrl-Z end
 * mark and the length limit belong to the reader, and its state must last from one feed to the
 * next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wall/control_file.h"

namespace wall {
namespace {

// Feeds the whole text at once. finish() has to come before the settings are read, or a last line
// without a line end would be missing. The settings are returned by value because the reader ends
// with this call.
ControlSettings read(std::string_view file) {
  ControlFileReader reader;
  reader.feed({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  reader.finish();
  return reader.settings();
}

TEST(ControlFile, EmptyFileKeepsDefaults) {
  const ControlSettings s = read("");
  EXPECT_TRUE(s.leftBracket.empty());
  EXPECT_TRUE(s.rightBracket.empty());
  EXPECT_FALSE(s.makeBulletin);
  EXPECT_TRUE(s.bulletinPath.empty());
  EXPECT_TRUE(s.colour1.empty());
  EXPECT_TRUE(s.colour2.empty());
  EXPECT_TRUE(s.colour3.empty());
}

TEST(ControlFile, CompleteExample) {
  const ControlSettings s = read(
      "Bracketl=[\r\nBracketr=]\r\nMakeBul=Y\r\nBulPath=C:\\BBS\\BULLS\\WALLTOP\r\n"
      "Color1=11\r\nColor2=08\r\nColor3=03\r\n");
  // Brackets and path are stored as written, while a colour gets a "|" in front and so is ready
  // for use as a colour code.
  EXPECT_EQ(s.leftBracket.view(), "[");
  EXPECT_EQ(s.rightBracket.view(), "]");
  EXPECT_TRUE(s.makeBulletin);
  EXPECT_EQ(s.bulletinPath.view(), "C:\\BBS\\BULLS\\WALLTOP");
  EXPECT_EQ(s.colour1.view(), "|11");
  EXPECT_EQ(s.colour2.view(), "|08");
  EXPECT_EQ(s.colour3.view(), "|03");
}

// One line and the settings it must give when applied to defaults. A line that is not recognised
// leaves all of them empty or false.
struct LineCase {
  const char* line;
  const char* rightBracket;
  bool makeBulletin;
  const char* bulletinPath;
  const char* colour1;
  const char* colour2;
};

class ControlLine : public testing::TestWithParam<LineCase> {};

TEST_P(ControlLine, ValueTakenByPosition) {
  const LineCase& c = GetParam();
  ControlSettings s;
  applyControlLine(s, c.line);
  EXPECT_EQ(s.rightBracket.view(), c.rightBracket);
  EXPECT_EQ(s.makeBulletin, c.makeBulletin);
  EXPECT_EQ(s.bulletinPath.view(), c.bulletinPath);
  EXPECT_EQ(s.colour1.view(), c.colour1);
  EXPECT_EQ(s.colour2.view(), c.colour2);
}

// The key must match from the first column, then one character is skipped whatever it is, and the
// value starts after it. In "Color10=12" the key is Color1, the 0 is skipped and the next two
// characters give "|=1". A bracket takes one character, and MakeBul looks for a capital Y only, so
// "Yes" turns it on and "y" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlLine,
    testing::Values(LineCase{"Bracketr=>>", ">", false, "", "", ""},
                    LineCase{"Bracketr:)", ")", false, "", "", ""},  // any separator
                    LineCase{"Bracketr=", "", false, "", "", ""},    // value past the end
                    LineCase{"bracketr=]", "", false, "", "", ""},   // case matters
                    LineCase{"MakeBul=y", "", false, "", "", ""},
                    LineCase{"MakeBul=Yes", "", true, "", "", ""},
                    LineCase{"MakeBul", "", false, "", "", ""},
                    LineCase{"BulPath=WALL ", "", false, "WALL ", "", ""},  // blank kept
                    LineCase{"BulPath=", "", false, "", "", ""},
                    LineCase{"Color2=7", "", false, "", "", "|7"},
                    LineCase{"Color1", "", false, "", "|", ""},
                    LineCase{"Color10=12", "", false, "", "|=1", ""},  // read as Color1
                    LineCase{" Color1=11", "", false, "", "", ""},
                    LineCase{"Colour1=11", "", false, "", "", ""}));

TEST(ControlFile, LastLineOfAKeyWins) {
  // A later line replaces the earlier value, and a later N turns the bulletin off again.
  const ControlSettings s = read("Color1=11\r\nMakeBul=Y\r\nColor1=04\r\nMakeBul=N\r\n");
  EXPECT_EQ(s.colour1.view(), "|04");
  EXPECT_FALSE(s.makeBulletin);
}

TEST(ControlFile, LineEndsOfEveryKindAndAnUnendedLastLine) {
  // A lone LF, a lone CR and CR LF each end a line, and the empty line changes nothing.
  const ControlSettings s = read("Bracketl=[\nBracketr=]\rColor1=11\r\n\r\nBulPath=X Y");
  EXPECT_EQ(s.leftBracket.view(), "[");
  EXPECT_EQ(s.rightBracket.view(), "]");
  EXPECT_EQ(s.colour1.view(), "|11");
  EXPECT_EQ(s.bulletinPath.view(), "X Y");  // no CR left in the value
}

TEST(ControlFile, CtrlZEndsTheFile) {
  // Ctrl-Z also ends the line it stands on, so Color1 is applied although its CR LF comes later.
  // What follows is ignored.
  const ControlSettings s = read("Color1=11\x1a\r\nColor2=08\r\n");
  EXPECT_EQ(s.colour1.view(), "|11");
  EXPECT_TRUE(s.colour2.empty());
}

TEST(ControlFile, LongLineKeepsItsFirst255Characters) {
  const std::string path(400, 'p');
  const ControlSettings s = read("BulPath=" + path + "\r\nColor1=11\r\n");
  // The key and its separator use 8 of the 255 characters, which leaves 247 for the path.
  EXPECT_EQ(s.bulletinPath.view(), std::string(255 - 8, 'p'));
  EXPECT_EQ(s.colour1.view(), "|11");  // the rest of the long line is not a line of its own
}

TEST(ControlFile, FeedingInPiecesEqualsFeedingWhole) {
  // The text is split after \x1a because the C of Color2 is a hex digit and would become part of
  // the escape.
  const std::string file =
      "Bracketl=[\r\nBracketr=]\nMakeBul=Y\rBulPath=A B\r\nColor1=11\r\nColor3=3\x1a"
      "Color2=01";
  const ControlSettings whole = read(file);
  // Every cut is tried, with an empty piece at both ends. The cuts fall inside keys and values,
  // between CR and LF, and after Ctrl-Z, where the second piece must still be ignored.
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    ControlFileReader reader;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    reader.feed({bytes, cut});
    reader.feed({bytes + cut, file.size() - cut});
    reader.finish();
    const ControlSettings& s = reader.settings();
    EXPECT_EQ(s.leftBracket, whole.leftBracket) << cut;
    EXPECT_EQ(s.rightBracket, whole.rightBracket) << cut;
    EXPECT_EQ(s.makeBulletin, whole.makeBulletin) << cut;
    EXPECT_EQ(s.bulletinPath, whole.bulletinPath) << cut;
    EXPECT_EQ(s.colour1, whole.colour1) << cut;
    EXPECT_EQ(s.colour2, whole.colour2) << cut;
    EXPECT_EQ(s.colour3, whole.colour3) << cut;
  }
  // Checks the uncut result itself, since the loop only shows that the others equal it.
  EXPECT_EQ(whole.colour3.view(), "|3");
  EXPECT_TRUE(whole.colour2.empty());
}

}  // namespace
}  // namespace wall
