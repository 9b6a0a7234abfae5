// Callers handed to the door with the drop files of today's boards:
// DOOR32.SYS names the inherited socket, DOOR.SYS the COM port, and either
// may carry a node number above 9.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/wall_board.h"
#include "support/terminal_program.h"

namespace wall_test {
namespace {

using test_support::Milliseconds;
using test_support::TerminalOptions;
using test_support::TerminalProgram;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

class DropFileCaller : public testing::Test {
 protected:
  void SetUp() override {
    board.writeControl("Bracketl=[\r\nBracketr=]\r\n");
    board.writeWall({{"Other ", "first liner", 3}});
    board.writeTallies({{"Other", 3}});
  }

  std::unique_ptr<TerminalProgram> start(test_support::Environment env) {
    TerminalOptions o;
    o.env = std::move(env);
    o.env.push_back("PCEXPRESS");
    o.cwd = board.dir.path();
    o.line = test_support::LineKind::kSocketPair;
    o.lineDescriptor = 3;
    return std::make_unique<TerminalProgram>(test_support::builtProgram("src/app/korvali"), o);
  }

  // Says yes, types the liner, says no to anonymity, and waits for the end.
  void addLiner(TerminalProgram& door, std::string_view liner) {
    ASSERT_TRUE(door.waitForText(std::string(kQuestion), Milliseconds(10000)))
        << door.errorOutput();
    ASSERT_TRUE(door.sendKeys("Y"));
    std::string keys(liner);
    keys += '\r';
    ASSERT_TRUE(door.sendKeys(keys));
    ASSERT_TRUE(door.waitForText("Anonymous", Milliseconds(5000)));
    ASSERT_TRUE(door.sendKeys("n"));
    const auto status = door.waitExit(Milliseconds(10000));
    EXPECT_EQ(status.code, 0) << door.errorOutput();
  }

  WallBoard board;
};

TEST_F(DropFileCaller, Door32SysTelnetCallerOnTheInheritedSocketOfNode12) {
  // No DOOR_COM1, no board configuration: the drop file says it all.
  const std::string drop = crlfLines({"2", "3", "38400", "Linux Board 2.0", "7", "Annie Example",
                                      "Annie", "100", "30", "1", "12"});
  board.dir.write("DOOR32.SYS", drop);
  auto door = start({});
  addLiner(*door, "node twelve calling");
  // Telnet: the door asked the caller's client for its options.
  EXPECT_NE(door->received().find("\xff\xfb\x01"), std::string::npos);
  EXPECT_EQ(board.tallies(), (std::vector<Tally>{{"Other", 3}, {"Annie", 1}}));
  EXPECT_EQ(board.wall(), (std::vector<Liner>{{"Other ", "first liner", 3},
                                              {"Annie ", "node twelve calling", 1}}));
  EXPECT_EQ(board.dir.read("DOOR32.SYS"), drop);
}

TEST_F(DropFileCaller, DoorSysCallerOnCom2WithTheTimeWrittenBack) {
  std::vector<std::string> lines(52, "");
  lines[0] = "COM2:";
  lines[1] = "19200";
  lines[3] = "31";
  lines[4] = "19200";
  lines[9] = "Carl Example";
  lines[10] = "Somewhere";
  lines[14] = "20";
  lines[15] = "4";
  lines[17] = "1500";
  lines[18] = "25";
  lines[19] = "GR";
  lines[20] = "24";
  board.dir.write("DOOR.SYS", crlfLines(lines));
  auto door = start({"DOOR_COM2=fd:3"});
  addLiner(*door, "by the old way");
  EXPECT_EQ(board.wall().back(), (Liner{"Carl Example", "by the old way", 1}));
  // Less than a minute went by: the same time, in seconds and minutes.
  const std::string after = board.dir.read("DOOR.SYS");
  EXPECT_NE(after.find("\r\n1500\r\n25\r\nGR\r\n"), std::string::npos) << after;
}

}  // namespace
}  // namespace wall_test
