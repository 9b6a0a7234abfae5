// The wall's first screen as the sysop's terminal shows it: where the
// frames, the banner, the question, the most fanatic writer and the wall
// lines land, and where the cursor waits.

#include <gtest/gtest.h>

#include <string>

#include "e2e/wall_board.h"
#include "support/cp437.h"
#include "support/terminal_program.h"

namespace wall_test {
namespace {

std::string utf8(std::string_view cp437) {
  return test_support::cp437ToUtf8(cp437);
}

// Row text from a 1-based column.
std::string from(const test_support::TerminalProgram& p, int row, int column) {
  const std::string text = p.screenText(row);
  std::string out;
  // Cells hold one glyph each; walk the UTF-8 text cell by cell.
  int cell = 1;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      len = 4;
    else if (lead >= 0xE0)
      len = 3;
    else if (lead >= 0xC0)
      len = 2;
    if (cell >= column) out += text.substr(i, len);
    i += len;
    ++cell;
  }
  return out;
}

TEST(WallScreen, FirstScreenLayout) {
  WallBoard board;
  board.writeDrop("Bobby", /*ansi=*/true);
  board.writeControl("Bracketl=[\r\nBracketr=]\r\n");
  std::vector<Liner> wall;
  for (int i = 1; i <= 11; ++i) wall.push_back({"Writer", "liner " + std::to_string(i), i});
  board.writeWall(wall);
  board.writeTallies({{"Writer", 11}});

  test_support::TerminalOptions options;
  options.cwd = board.dir.path();
  options.env = {"PCEXPRESS"};
  options.charset = test_support::Charset::kUtf8;
  test_support::TerminalProgram program(test_support::builtProgram("src/app/korvali"), options);
  ASSERT_TRUE(program.waitFor(
      [](const test_support::TerminalScreen& s) {
        return s.cursor() == test_support::CursorPosition{21, 45};
      },
      test_support::Milliseconds(10000)))
      << program.screen().text();

  EXPECT_TRUE(program.screenText(2).starts_with(utf8("\xda\xc4"))) << program.screenText(2);
  EXPECT_TRUE(from(program, 3, 10).starts_with("korvali v" KORVALI_VERSION))
      << from(program, 3, 10);
  EXPECT_EQ(program.cell(3, 10).pcAttribute() & 0x0F, 15);  // bright white
  EXPECT_EQ(program.cell(3, 18).pcAttribute() & 0x0F, 7);
  EXPECT_TRUE(from(program, 6, 1).starts_with("[Writer " + utf8("\xed") + " liner 1"))
      << from(program, 6, 1);
  EXPECT_TRUE(from(program, 16, 1).starts_with("[Writer " + utf8("\xed") + " liner 11"))
      << from(program, 16, 1);
  EXPECT_TRUE(from(program, 18, 9).starts_with("Most Fanatic Writer : [Writer] With [11] Times!"))
      << from(program, 18, 9);
  EXPECT_TRUE(from(program, 21, 10).starts_with("Do You Want To Add A Liner? [y/N] :"))
      << from(program, 21, 10);
  EXPECT_EQ(program.cell(21, 10).pcAttribute() & 0x0F, 15);

  program.sendKeys("n");
  EXPECT_EQ(program.waitExit(test_support::Milliseconds(10000)).code, 0);
}

}  // namespace
}  // namespace wall_test
