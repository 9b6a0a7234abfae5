// The sysop's view of the wall's records: CP437 and UTF-8 both ways, the
// JSON and CSV of an export read back exactly, and imports that do not fit
// refused with the reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvali-wall/wall_text.h"

namespace korvali_wall {
namespace {

using wall::WallRecord;

// Records that are hard to carry through text: a padded name, a line break inside a liner, a name
// with a byte above 127, an empty liner, and counts of zero and below.
std::vector<WallRecord> sampleWall() {
  return {{"Other ", "first liner", 3},
          // Colour codes, a comma, quotes, a stored escape and CP437 art.
          {"Bobby ", "hi |12red, \"x\" \x1b[2J \xb0\xdb", 1},
          {"Anonymous", "line one\r\nline two", 0},
          {"J\x94rg  ", "", -7}};
}

// Order counts, and all three fields must agree. The size check comes first because the loop
// indexes both lists by the length of the first.
bool sameWall(const std::vector<WallRecord>& a, const std::vector<WallRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name.view() != b[i].name.view() || a[i].liner.view() != b[i].liner.view() ||
        a[i].times != b[i].times) {
      return false;
    }
  }
  return true;
}

TEST(WallText, Cp437AndUtf8BothWays) {
  // Byte 0x94 is o with diaeresis and 0xb0 the light shade block. The escape byte 0x1b becomes its
  // code page glyph, the left arrow, so a stored escape sequence is shown as text and still
  // converts back to the same byte.
  EXPECT_EQ(cp437ToUtf8("J\x94rg \xb0\x1b"), "J\xc3\xb6rg \xe2\x96\x91\xe2\x86\x90");
  EXPECT_EQ(utf8ToCp437("J\xc3\xb6rg \xe2\x96\x91\xe2\x86\x90"), "J\x94rg \xb0\x1b");
  EXPECT_EQ(utf8ToCp437("\xe2\x82\xac"), std::nullopt);  // the euro sign has no glyph
  EXPECT_EQ(utf8ToCp437("\xc3"), std::nullopt);          // cut short
  EXPECT_EQ(utf8ToCp437("\xc0\xaf"), std::nullopt);      // overlong
  // "|15" and "@X17" are removed as colour codes, while "|99" is not one and stays in the text.
  EXPECT_EQ(plainText("|15Hi @X17there|99"), "Hi there|99");
}

TEST(WallText, JsonAndCsvExportsReadBackExactly) {
  const std::vector<WallRecord> wall = sampleWall();
  // The same reader takes both formats and finds out from the text which one it was given.
  const WallImport json = wallFromText(wallToJson(wall));
  ASSERT_EQ(json.error, "");
  EXPECT_TRUE(sameWall(json.records, wall));
  const WallImport csv = wallFromText(wallToCsv(wall));
  ASSERT_EQ(csv.error, "");
  EXPECT_TRUE(sameWall(csv.records, wall));
}

TEST(WallText, CsvWithoutIndexOrTimesColumns) {
  // Columns are found by their header names, so liner may come before name. A missing times column
  // gives 0, and the last line needs no line end.
  const WallImport r = wallFromCsv("liner,name\nhello,Ann\n\"a,b\",Bob");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[1].liner.view(), "a,b");
  EXPECT_EQ(r.records[1].name.view(), "Bob");
  EXPECT_EQ(r.records[1].times, 0);
}

TEST(WallText, ImportsThatDoNotFitAreRefusedWhole) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string long61(61, 'y');
  const std::vector<Case> cases{
      {"[{\"name\":\"a\",\"liner\":\"" + long61 + "\"}]", "liner 1: a liner longer than 60"},
      {"[{\"name\":\"" + std::string(31, 'n') + "\",\"liner\":\"x\"}]", "longer than 30"},
      {"[{\"name\":\"a\",\"liner\":\"\xe2\x82\xac\"}]", "code page 437 does not have"},
      {"[{\"name\":\"a\",\"liner\":\"x\",\"times\":40000}]", "outside -32768..32767"},
      {"[{\"name\":\"a\",\"liner\":\"x\",\"times\":1.5}]", "whole number"},
      {"[{\"name\":\"a\"}]", "must be strings"},
      {"[1]", "not an object"},
      {"[{\"name\":", "not valid JSON"},
      {"", "no header line"},
      {"index,who,what\n1,a,b\n", "must name the columns"},
      {"name,liner\na,b,c\n", "CSV line 2: 3 fields, the header has 2"},
      {"name,liner\n\"a,b\n", "a quote is not closed"},
      {"name,liner\n\"a\"b,c\n", "text after a closing quote"},
      {"name,liner,times\na,b,x\n", "times is not a whole number"},
  };
  for (const Case& c : cases) {
    const WallImport r = wallFromText(c.text);
    // A refused import hands over no records at all, so a caller cannot add half of it to the
    // wall.
    EXPECT_TRUE(r.records.empty()) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " -> " << r.error;
  }
}

TEST(WallText, OnlyLinersNotOnTheWallAreMissing) {
  const std::vector<WallRecord> wall{{"A", "x", 1}, {"B", "y", 1}, {"A", "x", 1}};
  const std::vector<WallRecord> imported{
      {"A", "x", 1}, {"A", "x", 1}, {"A", "x", 1}, {"B", "y", 2}, {"B", "y", 1}};
  // Copies are counted, not just looked up. The wall's two A/x/1 use up two of the three imported
  // ones and the third is missing. B/y/1 is matched, but B/y/2 differs in its count and is missing
  // as well. The result keeps the order of the import.
  const std::vector<WallRecord> missing = missingFrom(wall, imported);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].name.view(), "A");  // a third copy
  EXPECT_EQ(missing[1].times, 2);          // another count is another liner
}

}  // namespace
}  // namespace korvali_wall
