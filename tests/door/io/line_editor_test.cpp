/*
 * Feeds keys to a LineEditor one at a time, with no door session or port, and checks the echo, the
 * stored text and the final state. Each feed returns what should appear on the screen for that
 * key, so the joined results are the whole echo. Enter and Escape end the editing.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/io/line_editor.h"

namespace door::io {
namespace {

// Echo and text are kept apart because they differ after a rub-out, after Escape and when the
// editor starts with text.
struct Edited {
  std::string echo;
  std::string text;
  LineEditor::State state;
};

Edited edit(const std::string& start, std::uint8_t maxLength, const std::string& keys) {
  LineEditor editor(base::Text{std::string_view(start)}, maxLength);
  std::string echo;
  // The cast keeps bytes from 128 up in the range 128 to 255 where char is signed.
  for (char k : keys) echo += editor.feed(static_cast<std::uint8_t>(k));
  return {echo, editor.text().str(), editor.state()};
}

TEST(LineEditor, EchoesAndStoresUntilEnter) {
  const Edited r = edit("", 20, "Hi |there@\r");
  EXPECT_EQ(r.echo, "Hi |there@");
  EXPECT_EQ(r.text, "Hi |there@");
  EXPECT_EQ(r.state, LineEditor::State::kEntered);
}

TEST(LineEditor, IgnoresKeysPastMaxLength) {
  const Edited r = edit("", 5, "abcdefg\r");
  EXPECT_EQ(r.echo, "abcde");
  EXPECT_EQ(r.text, "abcde");
}

TEST(LineEditor, BackspaceAndDeleteRubOut) {
  // The literals are split because "\x08c" would be read as one hex escape. The echoed rub-out is
  // backspace, blank, backspace, which wipes the character and leaves the cursor in its place.
  EXPECT_EQ(edit("", 10,
                 "ab\x08"
                 "c\r")
                .echo,
            "ab\x08 \x08"
            "c");
  EXPECT_EQ(edit("", 10, "ab\x7f\r").text, "a");
  // Nothing to rub out: nothing changes and nothing is echoed.
  const Edited empty = edit("", 10, "\x08\x7f\r");
  EXPECT_EQ(empty.echo, "");
  EXPECT_EQ(empty.text, "");
}

TEST(LineEditor, EscapeEmptiesTheText) {
  // Escape drops the starting "old" as well as the typed "new". The starting text is not part of
  // the echo.
  const Edited r = edit("old", 10, "new\x1b");
  EXPECT_EQ(r.echo, "new");  // what was typed stays on the screen
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.state, LineEditor::State::kEscaped);
}

TEST(LineEditor, ControlBytesAreNeitherStoredNorEchoed) {
  std::string keys = "a";
  for (int c = 1; c < 32; ++c) {
    // Backspace, Enter and Escape act on the text or end it, so they are left out of the ignored
    // bytes.
    if (c != 8 && c != 13 && c != 27) keys += static_cast<char>(c);
  }
  keys += "b\r";
  const Edited r = edit("", 80, keys);
  EXPECT_EQ(r.echo, "ab");
  EXPECT_EQ(r.text, "ab");
}

TEST(LineEditor, HighCharactersAndFoldedKeysAreText) {
  // 0xC8 is 200, the folded code of the Up key: it is stored as a character and moves nothing.
  const Edited r = edit("", 10, "\xfe\xc8\x80\r");
  EXPECT_EQ(r.text, "\xfe\xc8\x80");
}

TEST(LineEditor, StartsAfterExistingTextCutToMaxLength) {
  // The start is cut to "abcd", the backspace removes the 'd', 'x' takes the free place and 'y' is
  // past the limit of 4.
  const Edited r = edit("abcdef", 4, "\x08xy\r");
  EXPECT_EQ(r.text, "abcx");
  EXPECT_EQ(r.echo, "\x08 \x08x");
}

TEST(LineEditor, KeysAfterTheEndAreIgnored) {
  LineEditor editor("", 10);
  editor.feed('a');
  editor.feed('\r');
  EXPECT_EQ(editor.feed('b'), "");
  EXPECT_EQ(editor.text().view(), "a");
}

}  // namespace
}  // namespace door::io
