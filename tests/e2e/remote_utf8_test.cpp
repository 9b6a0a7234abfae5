// A telnet caller whose terminal speaks UTF-8: the door's CP437 frame
// arrives as Unicode box characters, and a letter typed in UTF-8 is stored
// as its CP437 byte.

#include <gtest/gtest.h>

#include <string>

#include "e2e/remote_line.h"
#include "support/cp437.h"
#include "support/terminal_program.h"

namespace remote_test {
namespace {

using namespace std::string_view_literals;
using test_support::cp437ToUtf8;
using wall_test::Liner;

TEST(Utf8Caller, SeesTheFrameAsUnicodeAndTypesAnAccentedLetter) {
  wall_test::WallBoard board;
  prepareRemoteBoard(board);
  board.writeWall({{"Other ", "caf\x82 au lait", 3}});
  auto call = callListeningDoor(board, ",telnet,utf8");
  const std::unique_ptr<Door> door = std::move(call.door);
  ASSERT_GE(call.fd, 0) << door->errorOutput();
  const auto caller =
      std::make_unique<CallerEnd>(call.fd, TelnetClient::kOn, test_support::Charset::kUtf8);
  ASSERT_TRUE(caller->waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
      << door->errorOutput() << caller->screen().text();
  caller->pump(Milliseconds(100));  // the rest of the wall

  const auto& screen = caller->screen();
  // The expectations use the tests' own CP437 table, not the door's.
  const std::string rule(77, '\xc4');
  EXPECT_EQ(screen.screenText(2),
            cp437ToUtf8(std::string(1, '\xda').append(rule).append(1, '\xbf')));
  EXPECT_EQ(screen.screenText(4),
            cp437ToUtf8(std::string(1, '\xc0').append(rule).append(1, '\xd9')));
  EXPECT_EQ(screen.cell(3, 1).text, "│");
  EXPECT_EQ(screen.cell(3, 79).text, "│");
  EXPECT_EQ(screen.cell(3, 10).pcAttribute() & 0x0F, 15);  // colours still set by ESC sequences
  EXPECT_EQ(screen.screenText(6),
            cp437ToUtf8("[Other  \xed caf\x82 au lait" + std::string(49, '\xfa') + "][oooo3]"));
  // The frame's CP437 bytes did not go out raw.
  EXPECT_EQ(caller->data().find("\xc4\xc4"), std::string::npos);

  ASSERT_TRUE(caller->send("Y"));
  ASSERT_TRUE(
      caller->send("fran\xc3\xa7"
                   "ais \xe2\x82\xac\xc3\xa9t\xc3\xa9\r\0"sv));
  ASSERT_TRUE(caller->waitForText("Anonymous", Milliseconds(5000))) << screen.text();
  ASSERT_TRUE(caller->send("n"));
  ASSERT_TRUE(caller->waitForText("Thanx For Using", Milliseconds(5000)));
  EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
  // The euro sign has no CP437 glyph and is dropped.
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Other ", "caf\x82 au lait", 3},
                                              {"Bobby ",
                                               "fran\x87"
                                               "ais \x82t\x82",
                                               1}}));
}

// An SSH caller: a forced command on the session's pty with the caller on
// stdin and stdout. The line is still the caller's alone (no local console
// on it) although the setting has an option after "stdio".
TEST(Utf8Caller, OnStdioOfAPty) {
  wall_test::WallBoard board;
  prepareRemoteBoard(board);
  test_support::TerminalOptions o;
  o.env = {"PCEXPRESS", "DOOR_COM1=stdio,utf8", "TERM=xterm"};
  o.cwd = board.dir.path();
  o.charset = test_support::Charset::kUtf8;
  test_support::TerminalProgram door(test_support::builtProgram("src/app/korvali"), o);
  ASSERT_TRUE(door.waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
      << door.errorOutput() << door.screen().text();
  door.pump(Milliseconds(200));
  EXPECT_EQ(door.screenText(2), cp437ToUtf8("\xda" + std::string(77, '\xc4') + "\xbf"));
  ASSERT_TRUE(door.sendKeys("Yna\xc3\xafve\r"));
  ASSERT_TRUE(door.waitForText("Anonymous", Milliseconds(5000)));
  ASSERT_TRUE(door.sendKeys("n"));
  EXPECT_EQ(door.waitExit(Milliseconds(10000)).code, 0) << door.errorOutput();
  EXPECT_EQ(door.received().find("\x1b[?1049"), std::string::npos) << "the local console's screen";
  EXPECT_EQ(board.wall().back(), (Liner{"Bobby ", "na\x8bve", 1}));
}

}  // namespace
}  // namespace remote_test
