// What every program of the project has in common: --version and --help,
// a wrong command line refused in one line that points to --help, and a
// manual page that lists the exit codes the program really returns.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using test_support::runProgram;
using test_support::TempDir;

// The name is what the program must call itself in its version, usage and error lines; builtAs is
// where the build puts it.
struct Tool {
  std::string name;
  std::string builtAs;
  std::vector<std::string> wrongCommandLine;  // besides an unknown option
};

// The table is built on the first call and shared by the tests. An empty last field is itself a
// command line, the one with no arguments, and does not mean that there is nothing to try.
const std::vector<Tool>& tools() {
  static const std::vector<Tool> all = {
      {"korvali", "src/app/korvali", {}},
      {"korvali-drop", "tools/korvali-drop/korvali-drop", {"stray"}},
      {"korvali-wall", "tools/korvali-wall/korvali-wall", {}},
      {"korvali-console", "tools/korvali-console/korvali-console", {}},
      {"ansiview", "tools/ansiview/ansiview", {}},
      {"zmodem-relay", "tools/zmodem-relay/zmodem-relay", {}},
      {"korvali-call", "packaging/korvali-call", {"stray"}},
  };
  return all;
}

TEST(EveryTool, AnswersVersionAndHelp) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.name);
    const auto program = test_support::builtProgram(tool.builtAs);
    const auto version = runProgram(program, {"--version"});
    EXPECT_EQ(version.status.code, 0);
    // KORVALI_VERSION has to be a string literal, since it is joined to the literals on either
    // side at compile time.
    EXPECT_EQ(version.out, tool.name + " " KORVALI_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const auto help = runProgram(program, {"--help"});
    EXPECT_EQ(help.status.code, 0);
    // A backward search from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(help.out.rfind("Usage: " + tool.name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_NE(help.out.find("Exit "), std::string::npos) << "the usage gives the exit codes";
    EXPECT_EQ(help.err, "");
  }
}

TEST(EveryTool, RefusesAWrongCommandLineInOneLine) {
  for (const Tool& tool : tools()) {
    const auto program = test_support::builtProgram(tool.builtAs);
    // The first is one letter short of a real option, which must not be guessed at or accepted as
    // an abbreviation.
    std::vector<std::vector<std::string>> wrong = {{"--vesion"}, {"--bogus=1"}};
    // This adds one more command line to try, which is the empty one for tools whose field is {}.
    // The door is left out because it does run without arguments: further down it then ends with
    // 100 or 202, depending on its environment.
    if (tool.name != "korvali") wrong.emplace_back(tool.wrongCommandLine);  // no operand
    for (const auto& args : wrong) {
      // front() must not be called on an empty list, and the command line without arguments is
      // one.
      SCOPED_TRACE(tool.name + (args.empty() ? "" : " " + args.front()));
      TempDir dir;  // nothing may be written
      // The program runs inside the fresh directory, so a file it wrote under a relative name
      // would turn up in the check below.
      const auto result = runProgram(program, args, {}, dir.path());
      EXPECT_EQ(result.status.code, 2);
      EXPECT_EQ(result.out, "");
      // Exactly one line end: a usage text printed after the error would fail here.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(result.err.rfind(tool.name + ": ", 0), 0u) << result.err;
      EXPECT_NE(result.err.find("Try '" + tool.name + " --help'."), std::string::npos)
          << result.err;
      EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
  }
}

TEST(EveryTool, CannotReadSaysWhy) {
  TempDir dir;
  // The name lies in a directory just made, so nothing can exist there.
  const std::string missing = (dir.path() / "missing").string();
  // Each row holds the system's own reason, for a missing path or for a directory given in place
  // of a file. The drop tool is given a missing directory and must name the file it looked for
  // inside it.
  const struct {
    std::string builtAs;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {"tools/korvali-drop/korvali-drop",
       {"--dir=" + missing, "--dump"},
       "cannot read " + missing + "/PCEDOOR.DA0: No such file or directory\n"},
      {"tools/ansiview/ansiview", {missing}, "cannot read " + missing + ": No such file or directory\n"},
      {"tools/ansiview/ansiview", {dir.path().string()}, ": Is a directory\n"},
      {"tools/korvali-wall/korvali-wall",
       {"import", missing},
       "cannot read " + missing + ": No such file or directory\n"},
      {"tools/korvali-wall/korvali-wall",
       {"import", dir.path().string()},
       "cannot read " + dir.path().string() + ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.builtAs + " " + c.args.front());
    const auto result = runProgram(test_support::builtProgram(c.builtAs), c.args);
    EXPECT_EQ(result.status.code, 1);
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
}

// The words of a manual page's EXIT STATUS section, roff requests and font
// changes taken out.
std::string exitStatusSection(const std::filesystem::path& page) {
  std::ifstream in(page);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::size_t start = all.find(".SH EXIT STATUS");
  // An empty result means the page has no such section; the caller checks for that before it looks
  // for codes.
  if (start == std::string::npos) return {};
  // The search starts past the section's own heading. If this is the last section, end is npos and
  // the length below is still more than what is left, so the rest of the page is taken.
  const std::size_t end = all.find("\n.SH ", start + 1);
  std::string section = all.substr(start, end - start);
  // Font changes go first, so that "\fB3\fR" leaves a plain 3 behind.
  section = std::regex_replace(section, std::regex(R"(\\f[BIRP])"), "");
  section = std::regex_replace(section, std::regex(R"(\\-)"), "-");
  // A request at the start of a line goes and its words stay: ".B 3" becomes " 3".
  return std::regex_replace(section, std::regex(R"(\n\.[A-Z]+)"), "\n");
}

// The code must stand as a number of its own, with no digit on either side. Otherwise a page that
// lists only 100 and 202 would seem to list 1 and 2.
bool listsCode(const std::string& section, int code) {
  return std::regex_search(section, std::regex("(^|[^0-9])" + std::to_string(code) + "([^0-9]|$)"));
}

// Each installed program is made to end with each of its exit codes; its
// manual page must list the code it gave.
TEST(EveryTool, ManualPageListsTheExitCodesItReturns) {
  TempDir wall;
  // The bulletin's path leads into a directory that is not there, so writing it fails and gives
  // the 3 below. The tally on the same wall does not need that path and gives the 0.
  wall.write("KORVALI.CTL", "BulPath=nodir/WALLTOP\r\nMakeBul=Y\r\n");
  wall.write("WALLREC.DAT", "");
  wall.write("USERREC.DAT", "");
  TempDir board;
  board.write("DOOR32.SYS", "0\n-5\n");
  TempDir remote;  // a caller on COM2, which has no line
  // The drop file made here is what the last run reads through PCEXPRESS. Without it the expected
  // 202 could not come about, so the test stops if this step fails.
  ASSERT_EQ(runProgram(test_support::builtProgram("tools/korvali-drop/korvali-drop"),
                       {"--dir=" + remote.path().string(), "--remote", "--com=2"})
                .status.code,
            0);
  TempDir empty;
  // The page is named from the top of the source tree, the program from the build. An exit code
  // added to a program needs a row here that brings it about.
  const struct {
    std::string page;
    std::string builtAs;
    std::vector<std::string> args;
    test_support::Environment env;
    int code;
  } runs[] = {
      {"tools/korvali-wall/korvali-wall.1", "tools/korvali-wall/korvali-wall",
       {"--dir=" + wall.path().string(), "tally"}, {}, 0},
      {"tools/korvali-wall/korvali-wall.1", "tools/korvali-wall/korvali-wall",
       {"--dir=" + empty.path().string(), "list"}, {}, 1},
      {"tools/korvali-wall/korvali-wall.1", "tools/korvali-wall/korvali-wall", {"list", "x"}, {}, 2},
      {"tools/korvali-wall/korvali-wall.1", "tools/korvali-wall/korvali-wall",
       {"--dir=" + wall.path().string(), "bulletin"}, {}, 3},
      {"tools/korvali-drop/korvali-drop.1", "tools/korvali-drop/korvali-drop",
       {"--dir=" + empty.path().string(), "--dump"}, {}, 1},
      {"tools/korvali-drop/korvali-drop.1", "tools/korvali-drop/korvali-drop", {"--node=x"}, {}, 2},
      {"tools/korvali-console/korvali-console.1", "tools/korvali-console/korvali-console",
       {(empty.path() / "no-door").string()}, {}, 1},
      {"tools/korvali-console/korvali-console.1", "tools/korvali-console/korvali-console", {}, {}, 2},
      {"src/app/korvali.1", "src/app/korvali", {"-?"}, {}, 0},
      {"src/app/korvali.1", "src/app/korvali", {"--com1=serial"}, {}, 2},
      {"src/app/korvali.1", "src/app/korvali", {"-T:abc"}, {}, 3},
      {"src/app/korvali.1", "src/app/korvali", {"-N:x"}, {}, 4},
      {"src/app/korvali.1", "src/app/korvali", {}, {"PCEXPRESS=" + board.path().string()}, 100},
      {"src/app/korvali.1", "src/app/korvali", {}, {"PCEXPRESS=" + remote.path().string()}, 202},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.builtAs + " " + (run.args.empty() ? "" : run.args.front()));
    const auto result = runProgram(test_support::builtProgram(run.builtAs), run.args, run.env,
                                   empty.path(), {}, test_support::Milliseconds(10000));
    // The page is looked at only once the program has really ended with this code; otherwise a
    // page could pass for a code that was not returned.
    ASSERT_EQ(result.status.code, run.code) << result.err;
    const std::string section =
        exitStatusSection(std::filesystem::path(KORVALI_SOURCE_DIR) / run.page);
    ASSERT_FALSE(section.empty()) << run.page << " has no EXIT STATUS";
    EXPECT_TRUE(listsCode(section, run.code)) << run.page << " does not list " << run.code;
  }
}

}  // namespace
