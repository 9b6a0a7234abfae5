/*
 * Runs the file-name prompts against a simulated keyboard, screen and caller line. Each test
 * queues its keys first, ending in Enter or Esc, then calls the prompt, which takes them in the
 * same thread. Results are read back from the returned name, the screen cells, the bytes sent to
 * the caller or the name a recorder got in place of the real send command.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/core/file_prompt.h"
#include "door/core/send_file_command.h"
#include "door/core/status_bar.h"
#include "door/io/door_fixture.h"
#include "door/session/door_session.h"
#include "platform/console/text_console.h"
#include "support/temp_dir.h"

namespace door::core {
namespace {

namespace console = platform::console;

// BIOS key words: scan code in the high byte, character in the low one, so 0x1C0D is scan code
// 0x1C with carriage return.
constexpr std::uint16_t kEnter = 0x1C0D;
constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kBackspace = 0x0E08;

std::string rowText(int row, int from = 1, int to = console::kColumns) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text += static_cast<char>(console::cellAt(column, row).character);
  }
  return text;
}

std::string sentName;
void recordSendFile(std::string_view name) {
  sentName = std::string(name);
}

class FilePrompt : public io::testing::DoorTest {
 protected:
  void SetUp() override {
    goRemote(false);
    // Not a name a test types, so it shows that the command was never called, which an empty
    // string could not tell from a call with an empty name.
    sentName = "(none)";
    installSendFileCommand(recordSendFile);
  }
  void TearDown() override { installSendFileCommand(nullptr); }

  // Keys typed one after the other at the local keyboard.
  void type(std::string_view text) {
    // Without the cast a signed char such as 0x9A would widen to 0xFF9A and gain a false scan
    // code.
    for (const char c : text) typeKey(static_cast<std::uint8_t>(c));
  }
  // Far enough apart that the keyboard buffer never fills while a wait
  // moves the clock.
  void typeKey(std::uint16_t k) { pushKeyAt(k, at_ += 1000); }

  // Keeps growing through a test, so keys for a second prompt come after those of the first.
  std::int64_t at_ = 0;
  test_support::TempDir files;
};

TEST_F(FilePrompt, LinesCentreTheTitleInARuleAboveTheField) {
  const BarLines lines = promptLines(kTypeFileTitle);
  const std::string rule(13, '\xc4');
  EXPECT_EQ(lines.line1, " " + rule + std::string(kTypeFileTitle) + rule);
  EXPECT_EQ(lines.line2, " [^" + std::string(76, '\xfa') + "^]");
  // On screen the carets are colour switches.
  type("\x1b");
  EXPECT_TRUE(readPromptName(kSendFileTitle).empty());
  // One space, 13 rule characters and "[ " fill columns 1 to 16; the caret takes no cell, so
  // "Enter" starts at 17.
  EXPECT_EQ(rowText(1, 1, 16), " " + rule + "[ ");
  EXPECT_EQ(rowText(1, 17, 21), "Enter");
  EXPECT_EQ(console::cellAt(17, 1).attribute, 0x1F);
  EXPECT_EQ(console::cellAt(15, 1).attribute, 0x17);
  EXPECT_NE(rowText(1).find("To Zend Or ESC"), std::string::npos);
}

TEST_F(FilePrompt, TakesAtMost76CharactersOnTheBarRow) {
  type(std::string(77, 'a'));
  typeKey(kEnter);
  const PromptText name = readPromptName(kTypeFileTitle);
  EXPECT_EQ(name.str(), std::string(76, 'a'));
  // The field covers columns 3 to 78; the 77th character is dropped and the closing bracket stays
  // at 79.
  EXPECT_EQ(rowText(2, 1, 80), " [" + std::string(76, 'a') + "] ");
  EXPECT_EQ(console::cellAt(3, 2).attribute, 0x1F);
}

TEST_F(FilePrompt, EditsWithBackspaceAndIgnoresKeysWithoutACharacter) {
  type("ab");
  typeKey(kBackspace);
  typeKey(0x4800);        // Up
  typeKey(0x3B00);        // F1: no sysop keys while the prompt is open
  type("c\x07\x9a\x9b");  // up to 0x9A ("\u00dc") taken; controls and 0x9B up are not
  typeKey(kEnter);
  EXPECT_EQ(readPromptName(kTypeFileTitle).str(), "ac\x9a");
  // Column 6 is the first cell after the three characters kept, and shows the field's filler.
  EXPECT_EQ(rowText(2, 3, 6), "ac\x9a\xfa");
  EXPECT_EQ(session::session().barPage, 0);  // no page was chosen: the prompt stays
  EXPECT_NE(rowText(1).find("To Type"), std::string::npos);
}

TEST_F(FilePrompt, CallerIsNotServedWhileThePromptIsOpen) {
  receive("q");
  type("x");
  typeKey(kEsc);
  readPromptName(kTypeFileTitle);
  EXPECT_EQ(line().byteReadyCalls, 0);
  // The caller's byte is still queued, neither read nor polled for.
  EXPECT_EQ(line().incoming.size(), 1u);
}

TEST_F(FilePrompt, BarPageComesBackAfterwardsWithTheCursorWhereItWas) {
  showBarPage(3);
  console::gotoXY(4, 6);
  typeKey(kEsc);
  readPromptName(kTypeFileTitle);
  EXPECT_EQ(rowText(1, 1, 9), " UL Week ");
  EXPECT_EQ(console::whereX(), 4);
  EXPECT_EQ(console::whereY(), 6);
}

TEST_F(FilePrompt, TypesAnExistingFileToTheCaller) {
  files.write("notes.txt", "line one\r\nline two\r\n");
  type((files / "notes.txt").string());
  typeKey(kEnter);
  typeFilePrompt();
  EXPECT_EQ(line().sent, "\r\nline one\r\nline two\r\n");
}

TEST_F(FilePrompt, MissingFileOrEscSendsNothing) {
  files.write("notes.txt", "text");
  type((files / "nothere.txt").string());
  typeKey(kEnter);
  typeFilePrompt();
  type((files / "notes.txt").string());
  typeKey(kEsc);  // Esc after a good name
  typeFilePrompt();
  EXPECT_EQ(line().sent, "");
}

TEST_F(FilePrompt, SendPromptHandsTheNameToTheTransferCommand) {
  files.write("wall.zip", "PK");
  const std::string name = (files / "wall.zip").string();
  type(name);
  typeKey(kEnter);
  sendFilePrompt();
  EXPECT_EQ(sentName, name);
  sentName = "(none)";
  type((files / "gone.zip").string());
  typeKey(kEnter);
  sendFilePrompt();
  EXPECT_EQ(sentName, "(none)");
}

}  // namespace
}  // namespace door::core
