#include <gtest/gtest.h>

#include <string>

#include "door/core/bar_pages.h"
#include "door/core/status_bar.h"
#include "door/io/bar_text.h"
#include "door/io/door_fixture.h"
#include "door/session/door_session.h"
#include "platform/console/text_console.h"

namespace door::core {
using session::DropRecord;
using session::session;

namespace {

namespace console = platform::console;

constexpr std::uint8_t kText = 0x17;       // light grey on blue
constexpr std::uint8_t kHighlight = 0x1F;  // bright white on blue

// Characters of a bar row from column `from` to `to`, inclusive.
std::string rowText(int row, int from = 1, int to = console::kColumns) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text += static_cast<char>(console::cellAt(column, row).character);
  }
  return text;
}

std::uint8_t attrAt(int column, int row) {
  return console::cellAt(column, row).attribute;
}

class StatusBar : public io::testing::DoorTest {};

TEST_F(StatusBar, UserPageCutsAndPadsTheNamesSoTheVipFieldStays) {
  for (const std::string& name : {std::string("Al"), std::string(40, 'N')}) {
    SCOPED_TRACE(name);
    session().drop.setUserName(name);
    session().drop.setUserComment("likes walls");
    showBarPage(1);
    std::string shown = name.substr(0, 30);
    shown.resize(30, ' ');
    EXPECT_EQ(rowText(1, 1, 39), " User [" + shown + "][");
    EXPECT_EQ(rowText(1, 70, 80), "]  Vip [ ] ");
    EXPECT_EQ(rowText(2, 1, 22), " Comment [likes walls ");
    EXPECT_EQ(rowText(2, 56, 80), "]  Help F5-F8   Chat [ ] ");
    // Brackets in the text colour, the values highlighted, the row filled
    // with the background to the right edge.
    EXPECT_EQ(attrAt(7, 1), kText);
    EXPECT_EQ(attrAt(8, 1), kHighlight);
    EXPECT_EQ(attrAt(38, 1), kText);
    EXPECT_EQ(rowText(1, 80, 80), " ");
    EXPECT_EQ(attrAt(80, 1), kText);
  }
}

TEST_F(StatusBar, CountsPageHasItsFieldsInFixedColumns) {
  DropRecord& d = session().drop;
  d.setAccessLevel(7);
  d.setUploadBytes(123456789);
  d.setDownloadBytes(999999);
  d.setUploadCount(12);
  d.setConferenceFlags(0b100010001);  // conferences 1, 5 and 9
  showBarPage(2);
  EXPECT_EQ(rowText(1),
            " Cnf [123456789] Acx [  7] UL(#/Mb) [   12/  123] Posted  [    0] Calls [    0] ");
  EXPECT_EQ(rowText(2, 1, 35), " Acx [\xfe\xfa\xfa\xfa\xfe\xfa\xfa\xfa\xfe] Min [   ] DL(#/Mb)");
  EXPECT_EQ(rowText(2, 36, 49), " [    0/    0]");
  EXPECT_EQ(rowText(1, 23, 25), "  7");
  EXPECT_EQ(attrAt(23, 1), kHighlight);
  EXPECT_EQ(attrAt(7, 2), kHighlight);
  EXPECT_EQ(rowText(2, 23, 25), "   ");  // the key reader fills the minutes
  EXPECT_EQ(session().barPage, 2);
}

TEST_F(StatusBar, DownloadMonthSitsUnderTheUploadMonth) {
  session().drop.setUploadMonth(5);
  session().drop.setDownloadMonth(-6);
  showBarPage(3);
  const std::string row1 = rowText(1), row2 = rowText(2);
  EXPECT_EQ(row1.find("UL Month ["), row2.find("DL Month ["));
  EXPECT_EQ(row1.find("Byte Cred ["), row2.find("File Cred ["));
  EXPECT_NE(row2.find("DL Month [         -6]"), std::string::npos) << row2;
}

TEST_F(StatusBar, AboutPageNamesTheToolkitVersion) {
  showBarPage(9);
  EXPECT_EQ(rowText(1), std::string(80, ' '));
  EXPECT_EQ(rowText(2, 1, 40), " \xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4[ Using DoRVaN Version 2.2 By T");
}

TEST_F(StatusBar, MarksAreDrawnOnlyOnTheirPage) {
  DropRecord& d = session().drop;
  d.setVipUser(true);
  d.setChatRequest(true);
  d.setKillUser(true);
  const struct {
    int page;
    bool row1, row2;  // a mark at column 78
  } cases[] = {{1, true, true}, {2, false, true}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    showBarPage(c.page);
    EXPECT_EQ(console::cellAt(78, 1).character == 0x04, c.row1);
    EXPECT_EQ(console::cellAt(78, 2).character == 0x04, c.row2);
    if (c.page == 1) {
      EXPECT_EQ(attrAt(78, 1), 0x9A);  // blinking light green on blue
      EXPECT_EQ(attrAt(78, 2), 0x9C);  // blinking light red
    }
  }
}

TEST_F(StatusBar, CaretInTheDataFlipsTheColoursUntilTheNextCaret) {
  session().drop.setUserName("A^B");
  showBarPage(1);
  EXPECT_EQ(attrAt(8, 1), kHighlight);   // "A"
  EXPECT_EQ(attrAt(9, 1), kText);        // "B" after the name's own caret
  EXPECT_EQ(attrAt(37, 1), kHighlight);  // "]", a column early, highlighted
  EXPECT_TRUE(session().barCaretState);  // carried into the next line
  EXPECT_EQ(rowText(1, 7, 10), "[AB ");
  // Line 2 starts in the text colour; each caret now switches the other way.
  EXPECT_EQ(attrAt(2, 2), kText);
  EXPECT_EQ(attrAt(12, 2), kText);       // the comment field
  EXPECT_EQ(attrAt(56, 2), kHighlight);  // "]" after the comment
  showBarPage(5);                        // and on into the next page
  EXPECT_EQ(attrAt(8, 1), kText);        // "C" of "[C]hat"
  EXPECT_EQ(attrAt(9, 1), kHighlight);
}

TEST_F(StatusBar, WindowMovesDownWhileTheBarIsShownAndTheCursorStays) {
  console::gotoXY(10, 5);
  showBarPage(10);  // off already: nothing happens
  EXPECT_EQ(console::window().top, 1);
  EXPECT_EQ(rowText(1), std::string(80, ' '));
  showBarPage(2);
  EXPECT_TRUE(session().barShown);
  EXPECT_EQ(console::window().top, 3);
  EXPECT_EQ(console::whereX(), 10);
  EXPECT_EQ(console::whereY(), 3);  // screen row 5
  showBarPage(4);                   // another page does not move it again
  EXPECT_EQ(console::window().top, 3);
  EXPECT_EQ(console::whereY(), 3);
  showBarPage(10);
  EXPECT_FALSE(session().barShown);
  EXPECT_EQ(session().barPage, 4);
  EXPECT_EQ(console::window().top, 1);
  EXPECT_EQ(console::whereY(), 5);
  EXPECT_EQ(rowText(1) + rowText(2), std::string(160, ' '));
  showBarPage(2);
  EXPECT_EQ(console::window().top, 3);
  EXPECT_EQ(console::whereY(), 3);
  EXPECT_EQ(rowText(1, 1, 5), " Cnf ");
}

TEST_F(StatusBar, OtherPageNumbersDoNothing) {
  for (const int page : {0, 11, -1}) showBarPage(page);
  EXPECT_FALSE(session().barShown);
  EXPECT_EQ(session().barPage, 0);
}

TEST_F(StatusBar, BarTextStaysOnTheBarRowsAndStopsAtTheEdge) {
  io::drawBarText(15, 1, 78, 1, "abcdef");
  EXPECT_EQ(rowText(1, 78, 80), "abc");
  EXPECT_EQ(rowText(2, 1, 1), " ");
  const std::string before = console::snapshotText();
  io::drawBarText(15, 1, 1, 3, "x");
  io::drawBarText(15, 1, 0, 1, "x");
  io::drawBarText(15, 1, 81, 2, "x");
  EXPECT_EQ(console::snapshotText(), before);
}

TEST_F(StatusBar, MonochromeRulesGiveOnlyBlackGreyAndWhite) {
  session().monochrome = true;
  const struct {
    std::uint8_t colour, background, attribute;
  } cases[] = {
      {4, 1, 0x07},     // dark colours become grey on black
      {12, 1, 0x0F},    // bright ones bright white
      {7, 0, 0x07},     //
      {0x8A, 1, 0x8F},  // a blinking mark blinks bright white
      {0x84, 1, 0x87},  //
      {20, 1, 0x87},    // 16 and up: low bits blinking, then the rule
      {100, 1, 0x87},   // a colour the rules do not list still maps
      {0xFF, 3, 0x8F},  //
      {15, 7, 0x70},    // on grey: black ...
      {0x8A, 7, 0xF0},  // ... or blinking black
      {0x80, 7, 0x70},  //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.colour} << " on " << int{c.background});
    io::drawBarText(c.colour, c.background, 5, 1, "x");
    EXPECT_EQ(attrAt(5, 1), c.attribute);
  }
}

TEST_F(StatusBar, ColoursOf16AndUpBlinkWithoutMonochrome) {
  EXPECT_EQ(io::barAttribute(20, 1), 0x94);
  EXPECT_EQ(io::barAttribute(0x8C, 9), 0x9C);  // background keeps three bits
}

}  // namespace
}  // namespace door::core
