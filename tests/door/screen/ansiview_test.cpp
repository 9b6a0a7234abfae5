// The ansiview tool as a program: a CP437 box-drawing file with colours
// shown through the interpreter, compared with its expected snapshot.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using test_support::builtProgram;
using test_support::runProgram;

const std::string kData = KORVALI_SCREEN_TEST_DATA;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint8_t attributeAt(const std::string& bin, int column, int row) {
  return static_cast<std::uint8_t>(
      bin.at(static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)));
}

TEST(AnsiView, BoxFileGivesItsSnapshots) {
  test_support::TempDir dir;
  const auto result = runProgram(builtProgram("tools/ansiview/ansiview"),
                                 {kData + "/box.ans", "--snapshot-text", (dir / "box.txt").string(),
                                  "--snapshot-bin=" + (dir / "box.bin").string()});
  ASSERT_TRUE(result.status.exited()) << result.err;
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(dir.read("box.txt"), readFile(kData + "/box.txt"));

  const std::string bin = dir.read("box.bin");
  ASSERT_EQ(bin.size(), 80u * 25u * 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(bin[((2 - 1) * 80 + 2) * 2]), 0xC9);  // corner glyph
  const struct {
    int column, row;
    std::uint8_t attribute;
  } cells[] = {
      {3, 2, 0x1B},   // frame: bright cyan on blue
      {8, 4, 0x1E},   // title: yellow on blue
      {6, 6, 0x14},   // ramp: red on blue
      {10, 6, 0x1C},  // bright red on blue
      {16, 6, 0x71},  // reversed grey on blue
      {5, 11, 0x8F},  // blinking bright white
      {3, 11, 0x02},  // green single-line box
      {1, 13, 0x07},  // after the final reset
  };
  for (const auto& c : cells) {
    EXPECT_EQ(attributeAt(bin, c.column, c.row), c.attribute) << c.column << "," << c.row;
  }
}

TEST(AnsiView, UsageAndFileErrors) {
  const auto tool = builtProgram("tools/ansiview/ansiview");
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{"--wait"}, 2},
      {{kData + "/box.ans", "--snapshot-text"}, 2},
      {{kData + "/box.ans", "--bogus"}, 2},
      {{kData + "/box.ans", kData + "/box.ans"}, 2},
      {{kData + "/no-such-file.ans"}, 1},
      {{kData + "/box.ans", "--snapshot-text", "/nonexistent-dir/x.txt"}, 1},
  };
  for (const auto& c : cases) {
    const auto result = runProgram(tool, c.args);
    EXPECT_EQ(result.status.code, c.code) << (c.args.empty() ? "" : c.args.back());
    EXPECT_FALSE(result.err.empty());
  }
}

}  // namespace
