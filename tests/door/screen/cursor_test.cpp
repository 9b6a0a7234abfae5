// Cursor position and shape through the BIOS, and the Shift test.

#include <gtest/gtest.h>

#include "door/screen/cursor.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"

namespace door::screen {
namespace {

namespace bios = platform::bios;

// Moves, reshapes and hides the cursor through the screen layer, then reads the result from the
// BIOS side, so both ends of each call are checked. Console, remembered shape and Shift state live
// outside the fixture, and SetUp puts all three back so that one test cannot colour the next.
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::console::reset();
    resetCursorShape();
    bios::setShiftState(0);
  }
};

TEST_F(CursorTest, PositionIsAbsoluteAndIgnoresTheWindow) {
  platform::console::setWindow(10, 5, 40, 12);
  // Screen positions count from 1 and BIOS positions from 0, so (3,2) is read back as column 2,
  // row 1. Were the window at (10,5) added in, column 11 and row 5 would come back.
  setCursorXY(3, 2);
  EXPECT_EQ(bios::cursorColumn(), 2);
  EXPECT_EQ(bios::cursorRow(), 1);
  setCursorXY(80, 25);
  EXPECT_EQ(bios::cursorColumn(), 79);
  EXPECT_EQ(bios::cursorRow(), 24);
}

TEST_F(CursorTest, ShapesByLetter) {
  const struct {
    char letter;
    int start, end;
  } cases[] = {{'B', 0, 7}, {'h', 4, 7}, {'U', 6, 7}, {'b', 0, 7}, {'N', 0x20, 0}};
  // The rows build on each other: 'N' comes last, so the checks after the loop find a hidden
  // cursor with 'B' remembered from the row before it.
  for (const auto& c : cases) {
    setCursorShape(c.letter);
    EXPECT_EQ(bios::cursorStartLine(), c.start) << c.letter;
    EXPECT_EQ(bios::cursorEndLine(), c.end) << c.letter;
  }
  EXPECT_TRUE(bios::cursorHidden());
  // An unknown letter changes nothing, not even the remembered shape.
  setCursorShape('X');
  EXPECT_TRUE(bios::cursorHidden());
  EXPECT_EQ(cursorShape(), 'B');
}

TEST_F(CursorTest, RestoreBringsBackTheLastVisibleShape) {
  EXPECT_EQ(cursorShape(), 'U');
  hideCursor();
  restoreCursorShape();
  EXPECT_FALSE(bios::cursorHidden());
  EXPECT_EQ(bios::cursorStartLine(), 6);
  setCursorShape('h');
  hideCursor();
  // Hiding twice must not replace the remembered shape with the hidden one, or the restore would
  // leave the cursor invisible.
  hideCursor();
  restoreCursorShape();
  EXPECT_EQ(cursorShape(), 'H');
  EXPECT_EQ(bios::cursorStartLine(), 4);
}

TEST_F(CursorTest, ShiftHeldForEitherShiftKeyOnly) {
  const struct {
    std::uint8_t state;
    bool held;
  } cases[] = {{0, false},
               {bios::kRightShift, true},
               {bios::kLeftShift, true},
               {bios::kCtrl | bios::kAlt, false},
               {bios::kCtrl | bios::kLeftShift, true}};
  for (const auto& c : cases) {
    bios::setShiftState(c.state);
    EXPECT_EQ(shiftHeld(), c.held) << int{c.state};
  }
}

}  // namespace
}  // namespace door::screen
