// The wall's web page as text: colour codes become the cells' attributes,
// and no byte of a name or liner reaches the page as markup.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvali-wall/wall_page.h"

namespace korvali_wall {
namespace {

std::vector<std::uint8_t> attributes(std::string_view doorText) {
  std::vector<std::uint8_t> out;
  for (const Cell& c : textCells(doorText)) out.push_back(c.attribute);
  return out;
}

TEST(WallPage, ColourCodesSetTheCellsAttributes) {
  struct Case {
    std::string text;
    std::string glyphs;
    std::vector<std::uint8_t> attributes;
  };
  const std::vector<Case> cases{
      {"ab", "ab", {0x07, 0x07}},
      {"|12r|07g", "rg", {0x0C, 0x07}},
      {"|14|41y", "y", {0x1E}},  // yellow on blue
      {"|32b", "b", {0x8C}},     // blinking bright red
      {"@X1"
       "2x@X00z",
       "xz",
       {0x02, 0x07}},                       // at codes: ANSI colour 2 is green
      {"|99x|", "|99x|", {7, 7, 7, 7, 7}},  // not codes: text
      // Sequences from the sysop's settings that are not colour: dropped.
      {"a\x1b[2Jb\x1b"
       "c",
       "abc",
       {7, 7, 7}},
  };
  for (const Case& c : cases) {
    std::string glyphs;
    for (const Cell& cell : textCells(c.text)) glyphs += cell.glyph;
    EXPECT_EQ(glyphs, c.glyphs) << c.text;
    EXPECT_EQ(attributes(c.text), c.attributes) << c.text;
  }
}

TEST(WallPage, OutsideTextNeverBecomesMarkup) {
  EXPECT_EQ(escapeHtml("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");

  const std::vector<wall::WallRecord> liners{{"<b>Eve</b>", "<script>alert(1)</script>", 1},
                                             {"Mal\x1b[2J", "\"><img src=x onerror=alert(2)>", 2},
                                             {"Jo\x94rg ", "|12caf\x82 \xb0\xdb", 3}};
  const std::vector<wall::UserTally> tally{{"<i>top</i>", 9}};
  wall::ControlSettings settings;
  const std::string html = wallPageHtml({liners, tally, true, settings});

  // The page's own markup only: no element a liner could have opened.
  for (const std::string_view tag : {"<script", "<img", "<b>", "<i>", "\x1b"}) {
    EXPECT_EQ(html.find(tag), std::string::npos) << tag;
  }
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
  // A control byte shows as the door shows it; CP437 as its glyphs.
  EXPECT_NE(html.find("Mal?[2J"), std::string::npos);
  EXPECT_NE(html.find("Jo\xc3\xb6rg"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"f12\">caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x88"),
            std::string::npos);
  // The most fanatic writer and the table, escaped too.
  EXPECT_NE(html.find("&lt;i&gt;top&lt;/i&gt;"), std::string::npos);
  EXPECT_NE(html.find("<td>1</td>"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}

}  // namespace
}  // namespace korvali_wall
