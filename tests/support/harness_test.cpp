/*
 * Tests the test harness itself with small scripts run by /bin/sh. The first group runs a program
 * over pipes and looks at its output, exit status, environment and the cleanup after a timeout.
 * The next feeds bytes straight to the terminal emulator and reads back cells, cursor and replies.
 * The last group runs programs on a terminal or socket line and waits for text on the screen
 * before it sends keys. The 10 second limits are upper bounds; the short ones are meant to run
 * out.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace std::string_literals;

#include "support/cp437.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/terminal_program.h"
#include "support/terminal_screen.h"

namespace test_support {
namespace {

const std::filesystem::path kShell = "/bin/sh";

// The defaults suit a script that reads its input to the end and finishes by itself.
ProgramResult shell(const std::string& script, std::string_view input = {},
                    Milliseconds timeout = Milliseconds(10000),
                    StdinEnd end = StdinEnd::kCloseAfterBytes, const Environment& env = {},
                    const std::filesystem::path& cwd = {}) {
  return runProgram(kShell, {"-c", script}, env, cwd, input, timeout, end);
}

// Gone, or a zombie waiting for whoever inherited it to reap it. A killed
// process takes a moment to die, so look a few times.
bool isDead(int pid) {
  // Up to 200 looks, 10 ms apart, give the process about two seconds to die.
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The command name stands in parentheses and may itself contain one, so the state letter is
    // looked for after the last.
    const auto close = line.rfind(')');
    if (close != std::string::npos && line.compare(close, 3, ") Z") == 0) return true;
    ::usleep(10000);
  }
  return false;
}

TEST(RunProgram, PipesEnvironmentAndDirectory) {
  // The s suffix keeps the zero byte within the string, which a plain literal would end at.
  const ProgramResult r = shell("cat; printf oops >&2; exit 3", "hello\x00\xff"s);
  EXPECT_TRUE(r.status.exited());
  EXPECT_EQ(r.status.code, 3);
  EXPECT_EQ(r.out, "hello\x00\xff"s);
  EXPECT_EQ(r.err, "oops");

  // More than a pipe holds, both ways at once.
  const std::string big(300000, 'x');
  // If all input were written before any output was read, both sides would block on full pipes
  // here.
  EXPECT_EQ(shell("cat", big).out.size(), big.size());

  // It is set in the test's own environment first, so that its absence in the child proves the
  // removal. An entry without an equals sign asks for that.
  setenv("KORVALI_HARNESS_GONE", "1", 1);
  TempDir dir;
  const ProgramResult e = shell("printf '%s|%s|' \"$A\" \"${KORVALI_HARNESS_GONE-unset}\"; pwd", {},
                                Milliseconds(10000), StdinEnd::kCloseAfterBytes,
                                {"A=b c", "KORVALI_HARNESS_GONE"}, dir.path());
  unsetenv("KORVALI_HARNESS_GONE");
  // The temporary directory may be reached through a symbolic link, so its resolved path is
  // compared.
  EXPECT_EQ(e.out, "b c|unset|" + std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(RunProgram, TimeoutKillsTheWholeGroup) {
  // The shell starts a grandchild and waits; both must be gone afterwards.
  const ProgramResult r = shell("sleep 30 & echo $!; wait", {}, Milliseconds(300));
  EXPECT_TRUE(r.status.timedOut);
  EXPECT_EQ(r.status.signal, SIGKILL);
  // The script printed the grandchild's process id before the timeout, and that output must
  // survive the kill.
  EXPECT_TRUE(isDead(std::stoi(r.out)));
}

TEST(RunProgram, StdinCanStayOpen) {
  // With its input left open cat never sees the end, so only the timeout stops it.
  const ProgramResult open = shell("cat", "abc", Milliseconds(300), StdinEnd::kKeepOpen);
  EXPECT_TRUE(open.status.timedOut);
  EXPECT_EQ(open.out, "abc");
  const ProgramResult closed = shell("cat", "abc", Milliseconds(10000));
  EXPECT_FALSE(closed.status.timedOut);
  EXPECT_EQ(closed.out, "abc");
}

TEST(RunProgram, MissingProgramThrows) {
  // The failed exec happens in the child but must reach the caller as an exception.
  EXPECT_THROW(runProgram("/nonexistent/program", {}), std::runtime_error);
}

TEST(TerminalScreen, Cp437ColoursAndCursor) {
  TerminalScreen screen;
  const std::string bytes = "\x1b[1;33;44m\xc9\xcd\xbb\x1b[0m ok\x1b[5;10H\x1b[5m\x1b[31mX";
  // Fed in single bytes, as a line may deliver them.
  for (char c : bytes) screen.feed(std::string_view(&c, 1));
  EXPECT_EQ(screen.screenText(1), "╔═╗ ok");
  const TerminalCell corner = screen.cell(1, 1);
  EXPECT_EQ(corner.text, "╔");
  EXPECT_EQ(corner.foreground, 3);
  EXPECT_EQ(corner.background, 4);
  EXPECT_TRUE(corner.bold);
  // Terminal colours number red as 1 and blue as 4, the PC the other way round. Blue becomes 1 in
  // the high digit, and yellow becomes 6 plus 8 for bold, giving 0x1E.
  EXPECT_EQ(corner.pcAttribute(), 0x1E);  // yellow on blue
  EXPECT_EQ(screen.cell(1, 5).pcAttribute(), 0x07);
  EXPECT_TRUE(screen.cell(1, 5).defaultForeground);
  // Blinking is bit 0x80, and red is 4 in PC order.
  EXPECT_EQ(screen.cell(5, 10).pcAttribute(), 0x84);  // blinking red
  EXPECT_EQ(screen.cursor(), (CursorPosition{5, 11}));
  // This sequence asks for the cursor position. The emulator answers as a terminal would, with row
  // 5 and column 11, one past the X.
  screen.feed("\x1b[6n");
  EXPECT_EQ(screen.takeReplies(), "\x1b[5;11R");
  EXPECT_EQ(cp437ToUtf8("\x01\xb0\xfe"), "☺░■");
}

TEST(TerminalProgram, ColouredOutputAndKeysOnAPty) {
  TerminalProgram p(kShell,
                    {.args = {"-c",
                              "printf '\\033[2J\\033[3;5H\\033[32mgreen\\033[0m\\r\\n"
                              "name? '; read name; printf 'hi %s\\r\\n' \"$name\"; exit 4"}});
  // Waiting for the prompt makes sure that the program has reached its read before the keys go
  // out.
  ASSERT_TRUE(p.waitForText("name?", Milliseconds(10000))) << p.screen().text();
  EXPECT_EQ(p.screenText(3), "    green");
  EXPECT_EQ(p.cell(3, 5).foreground, 2);
  EXPECT_EQ(p.cell(3, 5).pcAttribute(), 0x02);
  ASSERT_TRUE(p.sendKeys("Bob\n"));
  ASSERT_TRUE(p.waitForText("hi Bob", Milliseconds(10000))) << p.screen().text();
  const ExitStatus s = p.waitExit(Milliseconds(10000));
  EXPECT_EQ(s.code, 4);
  // The raw bytes keep the colour sequence that the screen has already turned into attributes.
  EXPECT_NE(p.received().find("\x1b[32m"), std::string::npos);
}

TEST(TerminalProgram, LineOnADescriptorBesideTheLocalConsole) {
  // The octal bytes are 0xC9 and 0xCD, written to descriptor 5 only. Standard output is kept apart
  // and must hold just the local text.
  TerminalProgram p(kShell,
                    {.args = {"-c", "printf '\\311\\315' >&5; read k <&5; echo \"local $k\""},
                     .line = LineKind::kSocketPair,
                     .lineDescriptor = 5});
  ASSERT_TRUE(p.waitForText("╔═", Milliseconds(10000))) << p.screen().text();
  ASSERT_TRUE(p.sendKeys("y\n"));
  EXPECT_EQ(p.waitExit(Milliseconds(10000)).code, 0);
  EXPECT_EQ(p.localOutput(), "local y\n");

  // Here the local side is a terminal as well, so each side has its own screen. Echo is switched
  // off, leaving the program's own output as the source of the local text.
  TerminalProgram t(kShell,
                    {.args = {"-c",
                              "stty -echo; printf 'sysop> '; read k; printf 'key %s' \"$k\"; "
                              "printf 'caller' >&6"},
                     .lineDescriptor = 6,
                     .localTerminal = true});
  ASSERT_TRUE(t.waitForLocalText("sysop>", Milliseconds(10000))) << t.localScreen()->text();
  ASSERT_TRUE(t.sendLocalKeys("q\r"));  // a terminal's Enter, mapped by the cooked line
  ASSERT_TRUE(t.waitForLocalText("key q", Milliseconds(10000))) << t.localScreen()->text();
  EXPECT_TRUE(t.waitForText("caller", Milliseconds(10000)));
  EXPECT_EQ(t.waitExit(Milliseconds(10000)).code, 0);
}

TEST(TerminalProgram, TimeoutAndHangUpEndTheProgram) {
  TerminalProgram slow(kShell, {.args = {"-c", "sleep 30"}});
  const ExitStatus s = slow.waitExit(Milliseconds(200));
  EXPECT_TRUE(s.timedOut);
  EXPECT_EQ(s.signal, SIGKILL);

  TerminalProgram reader(kShell, {.args = {"-c", "printf ready; cat >/dev/null; exit 7"}});
  ASSERT_TRUE(reader.waitForText("ready", Milliseconds(10000)));
  reader.hangUp();
  const ExitStatus h = reader.waitExit(Milliseconds(10000));
  // Only an end before the timeout is required; how the program ended is left open.
  EXPECT_FALSE(h.timedOut);
  EXPECT_FALSE(reader.sendKeys("x"));
}

}  // namespace
}  // namespace test_support
