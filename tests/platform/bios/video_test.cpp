/*
 * Checks the BIOS video services against the text console they share a screen and cursor with:
 * mode sets, the 8x8 font, cursor position and shape, and repeated character writes. BIOS rows and
 * columns count from 0 over the whole screen, while console cells count from 1 and whereX and
 * whereY are relative to the window. The fixture resets the console around each test.
 */
#include <gtest/gtest.h>

#include "platform/bios/video.h"
#include "platform/console/text_console.h"

namespace platform::bios {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { console::reset(); }
  void TearDown() override { console::reset(); }
};

TEST_F(VideoTest, ModeSetClearsAndKeepsTheAttribute) {
  console::putString("junk");
  console::setWindow(1, 3, 80, 25);
  console::setTextAttribute(0x1E);
  setCursorShape(0x20, 0);
  setVideoMode(kModeMono80);
  EXPECT_EQ(videoMode(), kModeMono80);
  EXPECT_EQ(console::screenRows(), 25);
  EXPECT_EQ(console::cellAt(1, 1), (console::Cell{' ', 0x07}));
  EXPECT_EQ(console::window().top, 1);
  // The cleared cells take 0x07, yet the attribute for later output stays 0x1E.
  EXPECT_EQ(console::textAttribute(), 0x1E);
  EXPECT_FALSE(cursorHidden());
  EXPECT_EQ(cursorRow(), 0);
  EXPECT_TRUE(egaInformation().monochrome);
}

TEST_F(VideoTest, EightByEightFontByAdapter) {
  struct Case {
    VideoAdapter adapter;
    int rows;
    bool ega;
  };
  const Case cases[] = {{VideoAdapter::kVga, 50, true},
                        {VideoAdapter::kEga, 43, true},
                        {VideoAdapter::kCga, 25, false},
                        {VideoAdapter::kMda, 25, false}};
  for (const Case& c : cases) {
    setVideoAdapter(c.adapter);
    loadFont8x8();
    EXPECT_EQ(console::screenRows(), c.rows);
    EXPECT_EQ(console::window().bottom, c.rows);
    EXPECT_EQ(egaInformation().present, c.ega);
    // Back to 25 rows, so the next adapter's row count comes from its own font load and not from
    // the previous case.
    setVideoMode(kModeColour80);
    EXPECT_EQ(console::screenRows(), 25);
  }
}

TEST_F(VideoTest, AdaptersRefuseModesTheyLack) {
  setVideoAdapter(VideoAdapter::kMda);
  setVideoMode(kModeColour80);
  // The colour request has no effect on this adapter, which stays in its mono mode.
  EXPECT_EQ(videoMode(), kModeMono80);
  setVideoAdapter(VideoAdapter::kCga);
  setVideoMode(kModeMono80);
  EXPECT_EQ(videoMode(), kModeColour80);
  setVideoMode(0x13);  // graphics: not a mode of this console
  EXPECT_EQ(videoMode(), kModeColour80);
}

TEST_F(VideoTest, ScreenInFiftyRowsScrollsAtRowFifty) {
  loadFont8x8();
  setCursorPosition(49, 0);
  console::putString("last\n");
  // The line feed on the bottom row scrolls the text up to row 49, counted from 1, while the
  // cursor stays on BIOS row 49, the fiftieth.
  EXPECT_EQ(console::cellAt(1, 49).character, 'l');
  EXPECT_EQ(cursorRow(), 49);
}

TEST_F(VideoTest, CursorPositionIsAbsoluteAndShapeHides) {
  console::setWindow(11, 6, 30, 10);
  setCursorPosition(7, 14);
  // Column 14 is the 15th on the screen, and 15 - 11 + 1 = 5; row 7 is the 8th, and 8 - 6 + 1 = 3.
  EXPECT_EQ(console::whereX(), 5);
  EXPECT_EQ(console::whereY(), 3);
  setCursorPosition(25, 0);  // off the 25-row screen: ignored
  setCursorPosition(0, 80);
  EXPECT_EQ(cursorRow(), 7);
  EXPECT_EQ(cursorColumn(), 14);
  setCursorShape(0x20, 0);
  EXPECT_TRUE(cursorHidden());
  setCursorShape(4, 7);
  EXPECT_FALSE(cursorHidden());
  EXPECT_EQ(cursorStartLine(), 4);
  EXPECT_EQ(cursorEndLine(), 7);
}

TEST_F(VideoTest, WriteCharAttributeRepeatsWithoutMovingTheCursor) {
  setCursorPosition(0, 78);
  writeCharAttribute('*', 0x4F, 4);
  EXPECT_EQ(console::cellAt(79, 1), (console::Cell{'*', 0x4F}));
  // Four cells from column 79 of the first row: 79 and 80, then 1 and 2 of the second.
  EXPECT_EQ(console::cellAt(2, 2), (console::Cell{'*', 0x4F}));
  EXPECT_EQ(console::cellAt(3, 2).character, ' ');
  EXPECT_EQ(cursorColumn(), 78);
  setCursorPosition(24, 79);
  writeCharAttribute('#', 7, 1000);  // stops at the end of the screen
  EXPECT_EQ(console::cellAt(80, 25).character, '#');
}

}  // namespace
}  // namespace platform::bios
