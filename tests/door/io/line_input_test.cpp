/*
 * Runs readLine with the caller's keys queued beforehand and checks the text it leaves and the
 * bytes it echoes. The text argument is both input and result: ClearFirst decides whether its old
 * content is shown and edited or dropped.
 */
#include <gtest/gtest.h>

#include "door/io/line_input.h"
#include "door_fixture.h"

namespace door::io {
namespace {

using testing::DoorTest;

class LineInput : public DoorTest {};

TEST_F(LineInput, EditsWithEchoToTheCallerAndTheConsole) {
  goRemote(true);
  receive(
      "ab\x08"
      "c|\r");
  base::Text text;
  readLine(text, 20, ClearFirst::kYes);
  EXPECT_EQ(text.view(), "ac|");
  EXPECT_EQ(line().sent,
            "ab\x08 \x08"
            "c|");
}

TEST_F(LineInput, ExistingTextIsShownFirstAndKeptUnlessCleared) {
  goRemote(true);
  receive("!\r");
  // The three characters of "|15" count towards the limit of 6, so "hel" is what remains to be
  // seen. The code is translated when the text is shown but stays as typed in the result.
  base::Text text = "|15hello";
  readLine(text, 6, ClearFirst::kNo);
  EXPECT_EQ(text.view(), "|15hel");  // cut to 6; the full text had no room for "!"
  EXPECT_EQ(line().sent, "\x1b[0;1;37mhel");

  receive("x\r");
  readLine(text, 6, ClearFirst::kYes);
  EXPECT_EQ(text.view(), "x");
}

TEST_F(LineInput, EscapeReturnsEmptyAndWritesNothingMore) {
  goRemote(false);
  receive("abc\x1b");
  base::Text text;
  readLine(text, 10, ClearFirst::kYes);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(line().sent, "abc");
}

TEST_F(LineInput, ControlBytesCannotReachTheWall) {
  goRemote(true);
  // The four control bytes leave no trace. The first 0x7f rubs out the 'x', the second finds
  // nothing to remove, and 'y' remains.
  receive("\x0c\x07\n\x01x\x7f\x7fy\r");
  base::Text text;
  readLine(text, 30, ClearFirst::kYes);
  EXPECT_EQ(text.view(), "y");
  EXPECT_EQ(line().sent, "x\x08 \x08y");
}

}  // namespace
}  // namespace door::io
