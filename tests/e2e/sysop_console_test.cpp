// The sysop at a terminal of the door's own, with a caller on the line:
// the status bar, the hot keys, chat and the type-file prompt as both
// sides see them, and the calls the sysop ends.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "e2e/remote_line.h"
#include "support/cp437.h"

namespace remote_test {
namespace {

using test_support::cp437ToUtf8;
using namespace std::chrono_literals;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
constexpr Milliseconds kWait(10000);

// Keys as an xterm sends them.
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kShiftUp = "\x1b[1;2A";
constexpr std::string_view kShiftRight = "\x1b[1;2C";
constexpr std::string_view kAltC =
    "\x1b"
    "c";
constexpr std::string_view kAltH = "\x1bh";
constexpr std::string_view kAltQ = "\x1bq";
constexpr std::string_view kAltS = "\x1bs";
constexpr std::string_view kAltT = "\x1bt";

enum class Line { kPty, kSocket, kTcp };

const char* name(Line line) {
  switch (line) {
    case Line::kPty:
      return "pty";
    case Line::kSocket:
      return "socket";
    case Line::kTcp:
      return "tcp";
  }
  return "?";
}

// A remote call with the sysop's terminal as the door's stdin and stdout.
class SysopConsole : public testing::Test {
 protected:
  void SetUp() override { prepareRemoteBoard(board); }

  // Put after the line's setting (",auto"), and what the caller's terminal
  // answers in place of its own answers.
  std::string lineOptions;
  std::function<std::string(const std::string&)> callerAnswers;

  void start(Line line = Line::kPty, const std::string& term = "xterm") {
    const auto [sysopEnd, sysopTerminal] = openPty(PtyMode::kTerminal);
    DoorOptions options{.env = {"TERM=" + term},
                        .descriptors = {{0, sysopTerminal}, {1, sysopTerminal}}};
    int port = 0;
    int callerFd = -1;
    if (line == Line::kTcp) {
      port = freeTcpPort();
      options.env.push_back("DOOR_COM1=listen:127.0.0.1:" + std::to_string(port) + lineOptions);
    } else if (line == Line::kPty) {
      const auto [ours, doors] = openPty();
      callerFd = ours;
      options.lineFd = doors;
      options.env.push_back("DOOR_COM1=fd:3" + lineOptions);
    } else {
      int pair[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      callerFd = pair[0];
      options.lineFd = pair[1];
      options.env.push_back("DOOR_COM1=fd:3" + lineOptions);
    }
    door = std::make_unique<Door>(board, options);
    ::close(sysopTerminal);
    sysop = std::make_unique<CallerEnd>(sysopEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
    if (line == Line::kTcp) callerFd = connectWithRetry(port, *door, kWait);
    ASSERT_GE(callerFd, 0) << door->errorOutput();
    caller = std::make_unique<CallerEnd>(callerFd);
    if (callerAnswers) caller->rewriteAnswers(callerAnswers);
    ASSERT_TRUE(waitFor([&] { return caller->screen().contains(kQuestion); }))
        << door->errorOutput() << caller->screen().text();
    ASSERT_TRUE(waitFor([&] { return sysop->screen().contains(kQuestion); }))
        << door->errorOutput() << sysop->screen().text();
  }

  // Pumps both ends until done holds or the time is up.
  template <typename Done>
  bool waitFor(Done done, Milliseconds timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      sysop->pump(20ms);
      if (caller) caller->pump(20ms);
    }
    return true;
  }
  bool sysopSees(std::string_view utf8) {
    return waitFor([&] { return sysop->screen().contains(utf8); });
  }
  bool callerSees(std::string_view utf8) {
    return waitFor([&] { return caller->screen().contains(utf8); });
  }
  // An Esc on its own, then the pause that tells it from a sequence.
  void pressEsc() {
    ASSERT_TRUE(sysop->send("\x1b"));
    sysop->pump(150ms);
  }

  int minutesWrittenBack() const { return wall_test::getInt16(board.dir.read("PCEDOOR.DA0"), 355); }

  wall_test::WallBoard board;
  std::unique_ptr<Door> door;
  std::unique_ptr<CallerEnd> sysop;
  std::unique_ptr<CallerEnd> caller;
};

TEST_F(SysopConsole, TerminalTypeNobodyDescribedIsNamedAndTheCallGoesOnInPlainText) {
  start(Line::kPty, "nosuchterminal");
  EXPECT_TRUE(sysopSees("no description of the terminal type TERM=nosuchterminal"))
      << sysop->screen().text();
  ASSERT_TRUE(caller->send("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
}

TEST_F(SysopConsole, F2ShowsTheCountsPageWithMinutesAndTheWindowBelowIt) {
  start();
  ASSERT_TRUE(sysop->send(kF2));
  ASSERT_TRUE(sysopSees("Cnf [123456789]")) << sysop->screen().text();
  ASSERT_TRUE(waitFor([&] {
    const std::string row = sysop->screen().screenText(2);
    return row.find("Min [ 60]") != std::string::npos || row.find("Min [ 59]") != std::string::npos;
  })) << sysop->screen().text();
  EXPECT_EQ(sysop->screen().screenText(2).rfind(" Acx [", 0), 0u);
  // The bar is the sysop's alone.
  EXPECT_FALSE(caller->screen().contains("Cnf ["));
  // The window now starts on row 3: clearing it leaves the bar, and the
  // cursor goes to the window's top left.
  ASSERT_TRUE(sysop->send(kAltS));
  ASSERT_TRUE(waitFor([&] { return sysop->screen().screenText(3).empty(); }));
  ASSERT_TRUE(waitFor([&] {
    return sysop->screen().cursor() == test_support::CursorPosition{3, 1};
  }));
  EXPECT_EQ(sysop->screen().screenText(1).rfind(" Cnf [123456789]", 0), 0u);
  EXPECT_TRUE(caller->screen().contains(kQuestion));
  ASSERT_TRUE(caller->send("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
}

TEST_F(SysopConsole, ShiftArrowsRaiseTheTimeThatTheDropFileGetsBack) {
  start();
  ASSERT_TRUE(sysop->send(kF2));
  ASSERT_TRUE(sysopSees("Cnf [123456789]"));
  ASSERT_TRUE(sysop->send(kShiftUp));
  ASSERT_TRUE(sysop->send(kShiftRight));
  ASSERT_TRUE(waitFor([&] {
    const std::string row = sysop->screen().screenText(2);
    return row.find("Min [ 66]") != std::string::npos || row.find("Min [ 65]") != std::string::npos;
  })) << sysop->screen().text();
  ASSERT_TRUE(caller->send("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
  // 60 minutes at the start, 6 more from the sysop; a minute may have
  // passed meanwhile.
  EXPECT_GE(minutesWrittenBack(), 65);
  EXPECT_LE(minutesWrittenBack(), 66);
}

TEST_F(SysopConsole, ChatShowsEachSideTheOtherInItsColourUntilTheSysopsEsc) {
  // The board's chat colours: yellow for the sysop, light cyan for the
  // caller.
  std::string config = board.dir.read("EXPRESS.CF0");
  wall_test::putCounted(config, 8843, "\x1b[1;33m");
  wall_test::putCounted(config, 8854, "\x1b[1;36m");
  board.dir.write("EXPRESS.CF0", config);
  start();
  ASSERT_TRUE(sysop->send(kAltC));
  ASSERT_TRUE(waitFor([&] { return !caller->screen().contains(kQuestion); }))
      << caller->screen().text();
  ASSERT_TRUE(sysop->send("hi caller"));
  ASSERT_TRUE(callerSees("hi caller")) << caller->screen().text();
  ASSERT_TRUE(caller->send("\rhi sysop"));
  ASSERT_TRUE(sysopSees("hi sysop")) << sysop->screen().text();
  ASSERT_TRUE(caller->send("\x1b"));  // the caller cannot end the chat
  caller->pump(200ms);

  // The caller's typing in the caller's colour (11), the sysop's in the
  // sysop's (14), on both screens.
  const auto colourOf = [](const CallerEnd& end, std::string_view text) {
    const test_support::TerminalScreen& screen = end.screen();
    for (int row = 1; row <= screen.rows(); ++row) {
      const std::size_t at = screen.screenText(row).find(text);
      if (at != std::string::npos) {
        return screen.cell(row, static_cast<int>(at) + 1).pcAttribute() & 0x0F;
      }
    }
    return -1;
  };
  EXPECT_EQ(colourOf(*caller, "hi sysop"), 11);
  EXPECT_EQ(colourOf(*sysop, "hi sysop"), 11);
  EXPECT_EQ(colourOf(*caller, "hi caller"), 14);
  EXPECT_EQ(colourOf(*sysop, "hi caller"), 14);

  pressEsc();
  ASSERT_TRUE(waitFor([&] { return !caller->screen().contains("hi caller"); }))
      << caller->screen().text();
  // Back in the wall's wait: the caller's answer ends the visit.
  ASSERT_TRUE(caller->send("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
}

TEST_F(SysopConsole, AltTTypesAFileToTheCallerWithMorePauses) {
  std::string drop = board.dir.read("PCEDOOR.DA0");
  drop[195] = 10;  // the caller's screen has 10 lines
  board.dir.write("PCEDOOR.DA0", drop);
  std::string text;
  for (int n = 1; n <= 15; ++n) text += "news line " + std::to_string(n) + "\r\n";
  board.dir.write("news.txt", text);
  start();
  ASSERT_TRUE(sysop->send(kAltT));
  ASSERT_TRUE(sysopSees("Enter Path & Name On File To Type Or ESC To Quit"))
      << sysop->screen().text();
  // A Linux path, typed on the bar row.
  ASSERT_TRUE(sysop->send((board.dir / "news.txt").string()));
  ASSERT_TRUE(sysopSees("/news.txt")) << sysop->screen().text();
  EXPECT_FALSE(caller->screen().contains("news.txt"));
  ASSERT_TRUE(sysop->send("\r"));
  ASSERT_TRUE(callerSees("More [Y/n] >")) << caller->screen().text();
  EXPECT_TRUE(caller->screen().contains("news line 9"));
  EXPECT_FALSE(caller->screen().contains("news line 10"));
  ASSERT_TRUE(caller->send("y"));
  ASSERT_TRUE(callerSees("news line 15")) << caller->screen().text();
  // The prompt has given the bar rows back to an empty page.
  ASSERT_TRUE(caller->send("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
}

// The same on an ",auto" line whose drop file gives no screen length: the
// caller's terminal says it has 10 rows, and the pages are as long.
TEST_F(SysopConsole, AnAutoLineTakesThePageFromTheCallersTerminalWhenTheDropGivesNone) {
  std::string drop = board.dir.read("PCEDOOR.DA0");
  drop[195] = 0;
  drop[196] = 0;
  board.dir.write("PCEDOOR.DA0", drop);
  std::string text;
  for (int n = 1; n <= 15; ++n) text += "news line " + std::to_string(n) + "\r\n";
  board.dir.write("news.txt", text);
  lineOptions = ",auto";
  callerAnswers = [](const std::string& replies) {
    return std::regex_replace(replies, std::regex("\x1b\\[25;80R"), "\x1b[10;80R");
  };
  start(Line::kSocket);
  ASSERT_TRUE(sysop->send(kAltT));
  ASSERT_TRUE(sysopSees("Enter Path & Name On File To Type Or ESC To Quit"))
      << sysop->screen().text();
  ASSERT_TRUE(sysop->send((board.dir / "news.txt").string() + "\r"));
  ASSERT_TRUE(callerSees("More [Y/n] >")) << caller->screen().text();
  EXPECT_TRUE(caller->screen().contains("news line 9"));
  EXPECT_FALSE(caller->screen().contains("news line 10"));
  ASSERT_TRUE(caller->send("y"));
  ASSERT_TRUE(callerSees("news line 15")) << caller->screen().text();
  ASSERT_TRUE(caller->send("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
}

TEST_F(SysopConsole, AltHEndsWith96AndClosesTheCallersConnection) {
  for (const Line line : {Line::kPty, Line::kSocket, Line::kTcp}) {
    SCOPED_TRACE(name(line));
    SetUp();
    start(line);
    ASSERT_TRUE(sysop->send(kAltH));
    EXPECT_TRUE(waitFor([&] { return !caller->open(); }));
    EXPECT_EQ(door->wait(kWait).code, 96) << door->errorOutput();
    caller.reset();
    sysop.reset();
    door.reset();
  }
}

TEST_F(SysopConsole, AltHClosesACallerOnStdio) {
  // The caller on stdin and stdout, the sysop's terminal the controlling
  // one, as a board's shell leaves them.
  const auto [callerEnd, doorsLine] = openPty();
  const auto [sysopEnd, sysopTerminal] = openPty(PtyMode::kTerminal);
  const auto korvali = test_support::builtProgram("src/app/korvali");
  Door d(board, DoorOptions{.env = {"DOOR_COM1=stdio", "TERM=xterm"},
                            .lineFd = doorsLine,
                            .descriptors = {{0, sysopTerminal}, {1, sysopTerminal}},
                            .args = {"-c", "exec \"$0\" <&3 >&3 3>&-", korvali.string()},
                            .controllingTerminal = true,
                            .program = "/bin/sh"});
  ::close(sysopTerminal);
  CallerEnd c(callerEnd);
  CallerEnd s(sysopEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
  ASSERT_TRUE(c.waitForText(kQuestion, Milliseconds(10000))) << d.errorOutput();
  ASSERT_TRUE(s.waitForText(kQuestion, Milliseconds(10000)));
  ASSERT_TRUE(s.send(kAltH));
  EXPECT_TRUE(c.waitForClose(Milliseconds(10000)));
  EXPECT_EQ(d.wait(Milliseconds(10000)).code, 96) << d.errorOutput();
}

TEST_F(SysopConsole, AltQCountsDownToTheCallerAndEndsWithOne) {
  start();
  // With the bar up at the end, as a sysop often leaves it.
  ASSERT_TRUE(sysop->send(kF2));
  ASSERT_TRUE(sysopSees(" Cnf [123456789]")) << sysop->screen().text();
  ASSERT_TRUE(sysop->send(kAltQ));
  ASSERT_TRUE(callerSees("The Sysop Is Throwing You Out The Door!")) << caller->screen().text();
  EXPECT_TRUE(callerSees("5 4 3 2 1 Poff!")) << caller->screen().text();
  EXPECT_EQ(door->wait(kWait).code, 1) << door->errorOutput();
  EXPECT_TRUE(caller->received().find("5 4 3 2 1 Poff!") != std::string::npos);
  // Back on the sysop's shell: the door's last words, without the bar's
  // rows, each line on its own.
  sysop->pump(200ms);
  const std::string shell = sysop->screen().text();
  EXPECT_EQ(shell.find("Cnf ["), std::string::npos) << shell;
  EXPECT_NE(shell.find("5 4 3 2 1 Poff!\n"), std::string::npos) << shell;
}

}  // namespace
}  // namespace remote_test
