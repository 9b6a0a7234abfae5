// The caller on the door's stdin and stdout (DOOR_COM1=stdio): the caller
// gets only the caller's stream; the sysop's console goes to the
// controlling terminal when that is another terminal, else nowhere.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>

#include "e2e/remote_line.h"
#include "support/cp437.h"
#include "support/terminal_program.h"

namespace remote_test {
namespace {

using test_support::cp437ToUtf8;
using wall_test::Liner;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";

// What the local console would add to the caller's stream: the terminal
// renderer's set-up, or the transcript's UTF-8 box drawing.
void expectOnlyTheCallersStream(const std::string& received) {
  EXPECT_EQ(received.find("\x1b[?1049"), std::string::npos) << "the renderer's alternate screen";
  EXPECT_EQ(received.find(cp437ToUtf8("\xc4")), std::string::npos) << "UTF-8 box drawing";
  EXPECT_NE(received.find(std::string(77, '\xc4')), std::string::npos)
      << "the caller's CP437 frame";
}

class StdioCaller : public testing::Test {
 protected:
  void SetUp() override { prepareRemoteBoard(board); }
  wall_test::WallBoard board;
};

TEST_F(StdioCaller, InputEndedAtStartIsNoCarrierBeforeAnyFile) {
  std::filesystem::remove(board.dir / "WALLREC.DAT");
  std::filesystem::remove(board.dir / "USERREC.DAT");
  // stdin is /dev/null: at its end from the start.
  Door door(board, DoorOptions{.env = {"DOOR_COM1=stdio"}});
  EXPECT_EQ(door.wait(Milliseconds(10000)).code, 99) << door.errorOutput();
  EXPECT_FALSE(board.dir.exists("WALLREC.DAT"));
  EXPECT_FALSE(board.dir.exists("USERREC.DAT"));
}

TEST_F(StdioCaller, StartUpLinesReachStderrWhenNoConsoleShowsThem) {
  for (const char* name : {"KORVALI.CTL", "WALLREC.DAT"}) std::filesystem::remove(board.dir / name);
  constexpr std::string_view kNotPresent =
      "The Control File 'KORVALI.CTL' Is NOT Present, Please Correct Da Problemo";
  enum class Caller { kStdio, kStdioAndStderr, kHandedOver };
  // The caller on stdin and stdout, or handed over with stdout the null
  // device: either way no console shows the lines. A board that gives the
  // caller's socket as stderr too keeps it the caller's.
  for (const Caller how : {Caller::kStdio, Caller::kStdioAndStderr, Caller::kHandedOver}) {
    SCOPED_TRACE(static_cast<int>(how));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    DoorOptions options{.env = {"DOOR_COM1=stdio"}, .descriptors = {{0, pair[1]}, {1, pair[1]}}};
    if (how == Caller::kStdioAndStderr) options.descriptors.push_back({2, pair[1]});
    if (how == Caller::kHandedOver) options = {.env = {"DOOR_COM1=fd:3"}, .lineFd = pair[1]};
    Door door(board, options);
    if (how != Caller::kHandedOver) ::close(pair[1]);
    CallerEnd caller(pair[0]);
    EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
    EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0);
    EXPECT_EQ(caller.received().find("KORVALI.CTL"), std::string::npos) << caller.received();
    if (how == Caller::kStdioAndStderr) continue;
    EXPECT_EQ(door.errorOutput(),
              "korvali: Checking Files\nkorvali: " + std::string(kNotPresent) + "\n");
    EXPECT_FALSE(board.dir.exists("WALLREC.DAT"));
  }
}

TEST_F(StdioCaller, CallerOnStdinAndStdoutGetsOnlyTheCallersStream) {
  // On a pty that is also the controlling terminal (a board's getty or
  // telnet daemon), and on a socket with no terminal at all; named as
  // stdio, as the descriptor it is or as the device.
  for (const auto& [line, setting] : {std::pair{test_support::LineKind::kPty, "stdio"},
                                      std::pair{test_support::LineKind::kSocketPair, "stdio"},
                                      std::pair{test_support::LineKind::kPty, "fd:0"},
                                      std::pair{test_support::LineKind::kPty, "tty:/dev/stdin"},
                                      std::pair{test_support::LineKind::kSocketPair, "fd:0"}}) {
    SCOPED_TRACE(std::string(line == test_support::LineKind::kPty ? "pty " : "socket ") + setting);
    SetUp();
    test_support::TerminalOptions o;
    o.env = {"PCEXPRESS", std::string("DOOR_COM1=") + setting, "TERM=xterm"};
    o.cwd = board.dir.path();
    o.line = line;
    test_support::TerminalProgram door(test_support::builtProgram("src/app/korvali"), o);
    ASSERT_TRUE(door.waitForText(std::string(kQuestion), Milliseconds(10000)))
        << door.errorOutput() << door.screen().text();
    door.pump(Milliseconds(200));
    EXPECT_EQ(door.screenText(2), cp437ToUtf8("\xda" + std::string(77, '\xc4') + "\xbf"));
    EXPECT_EQ(door.screenText(18), "        Most Fanatic Writer : [Other] With [3] Times!");
    ASSERT_TRUE(door.sendKeys("Yon stdio\r"));
    ASSERT_TRUE(door.waitForText("Anonymous", Milliseconds(5000)));
    ASSERT_TRUE(door.sendKeys("n"));
    EXPECT_EQ(door.waitExit(Milliseconds(10000)).code, 0) << door.errorOutput();
    expectOnlyTheCallersStream(door.received());
    // The terminal keeps its cursor on a clear: the goodbye is at the top
    // only because the door homes the cursor.
    EXPECT_EQ(door.received().rfind("\x1b[2J\x1b[H", 0), 0u) << "clear screen and cursor home";
    EXPECT_NE(door.screenText(1).find("Thanx For Using"), std::string::npos)
        << door.screen().text();
    EXPECT_EQ(board.wall().back(), (Liner{"Bobby ", "on stdio", 1}));
  }
}

constexpr tcflag_t kCookedLocal = ECHO | ICANON | ISIG | IEXTEN;

// The caller's terminal as the kernel keeps it (the other end's mode,
// read through the pty's master).
termios modeOf(int master) {
  termios t{};
  ::tcgetattr(master, &t);
  return t;
}

// A caller's pty, cooked: as sshd gives it to a forced command (the
// session's controlling terminal, stdin, stdout and stderr), or as a board
// hands a terminal over on a descriptor.
enum class CookedLine { kStdio, kHandedOver };
struct CookedCaller {
  CookedCaller(const wall_test::WallBoard& board, CookedLine how) {
    const auto [master, slave] = openPty(PtyMode::kTerminal);
    before = modeOf(master);
    if (how == CookedLine::kStdio) {
      door = std::make_unique<Door>(board,
                                    DoorOptions{.env = {"DOOR_COM1=stdio"},
                                                .descriptors = {{0, slave}, {1, slave}, {2, slave}},
                                                .controllingTerminal = true});
      ::close(slave);
    } else {
      door = std::make_unique<Door>(board, DoorOptions{.env = {"DOOR_COM1=fd:3"}, .lineFd = slave});
    }
    end = master;
    caller = std::make_unique<CallerEnd>(::dup(master));
  }
  ~CookedCaller() { ::close(end); }
  termios before{};
  int end = -1;
  std::unique_ptr<Door> door;
  std::unique_ptr<CallerEnd> caller;
};

TEST_F(StdioCaller, CookedTerminalIsRawForTheCallAndGivenBackAtTheEnd) {
  for (const CookedLine how : {CookedLine::kStdio, CookedLine::kHandedOver}) {
    SCOPED_TRACE(how == CookedLine::kStdio ? "stdio" : "fd:3");
    SetUp();
    CookedCaller ssh(board, how);
    CallerEnd& caller = *ssh.caller;
    ASSERT_EQ(ssh.before.c_lflag & kCookedLocal, kCookedLocal);
    ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(10000))) << ssh.door->errorOutput();
    EXPECT_EQ(modeOf(ssh.end).c_lflag & kCookedLocal, 0u);
    // One key, no Enter: a cooked terminal would hold it back.
    ASSERT_TRUE(caller.send("Y"));
    ASSERT_TRUE(caller.pumpUntil([&] { return caller.rowOf(kQuestion) == 0; }, Milliseconds(5000)))
        << caller.screen().text();
    // Ctrl-C is a key like any other (the line editor drops it), not the
    // end of the door; Enter arrives as CR.
    ASSERT_TRUE(caller.send("over ssh\x03!\r"));
    ASSERT_TRUE(caller.waitForText("Anonymous", Milliseconds(5000))) << caller.screen().text();
    ASSERT_TRUE(caller.send("n"));
    EXPECT_EQ(ssh.door->wait(Milliseconds(10000)).code, 0) << ssh.door->errorOutput();
    EXPECT_EQ(board.wall().back(), (Liner{"Bobby ", "over ssh!", 1}));
    // The kernel echoed nothing the door did not send itself.
    EXPECT_EQ(caller.received().find("over sshover ssh"), std::string::npos);
    const termios after = modeOf(ssh.end);
    EXPECT_EQ(after.c_lflag, ssh.before.c_lflag);
    EXPECT_EQ(after.c_iflag, ssh.before.c_iflag);
    EXPECT_EQ(after.c_oflag, ssh.before.c_oflag);
  }
}

TEST_F(StdioCaller, CookedTerminalIsGivenBackWhenASignalEndsTheDoor) {
  // SIGTERM ends through the exit chain (99); SIGUSR1 kills the door,
  // which gives the terminal back on its way out.
  for (const CookedLine how : {CookedLine::kStdio, CookedLine::kHandedOver}) {
    for (const int signalNumber : {SIGTERM, SIGUSR1}) {
      SCOPED_TRACE(std::string(how == CookedLine::kStdio ? "stdio " : "fd:3 ") +
                   std::to_string(signalNumber));
      SetUp();
      CookedCaller ssh(board, how);
      ASSERT_TRUE(ssh.caller->waitForText(kQuestion, Milliseconds(10000)))
          << ssh.door->errorOutput();
      ASSERT_EQ(modeOf(ssh.end).c_lflag & kCookedLocal, 0u);
      ::kill(ssh.door->pid(), signalNumber);
      const auto status = ssh.door->wait(Milliseconds(10000));
      if (signalNumber == SIGTERM) EXPECT_EQ(status.code, 99);
      if (signalNumber == SIGUSR1) EXPECT_EQ(status.signal, SIGUSR1);
      EXPECT_EQ(modeOf(ssh.end).c_lflag, ssh.before.c_lflag);
      EXPECT_EQ(modeOf(ssh.end).c_oflag, ssh.before.c_oflag);
    }
  }
}

TEST_F(StdioCaller, SysopConsoleAndKeysOnTheControllingTerminal) {
  const auto [callerEnd, doorsLine] = openPty();
  const auto [sysopEnd, sysopTerminal] = openPty(PtyMode::kTerminal);
  // The board's shell puts the caller on stdin and stdout; the sysop's
  // terminal stays the controlling one.
  const auto korvali = test_support::builtProgram("src/app/korvali");
  Door door(board, DoorOptions{.env = {"DOOR_COM1=stdio", "TERM=xterm"},
                               .lineFd = doorsLine,
                               .descriptors = {{0, sysopTerminal}, {1, sysopTerminal}},
                               .args = {"-c", "exec \"$0\" <&3 >&3 3>&-", korvali.string()},
                               .controllingTerminal = true,
                               .program = "/bin/sh"});
  ::close(sysopTerminal);
  CallerEnd caller(callerEnd);
  CallerEnd sysop(sysopEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
  ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(10000))) << door.errorOutput();
  ASSERT_TRUE(sysop.waitForText(kQuestion, Milliseconds(10000)))
      << door.errorOutput() << sysop.screen().text();
  caller.pump(Milliseconds(200));
  EXPECT_EQ(sysop.rowOf("Most Fanatic Writer : [Other] With [3] Times!"), 18);

  // The sysop answers at the local keyboard.
  ASSERT_TRUE(sysop.send("n"));
  ASSERT_TRUE(caller.waitForText("Thanx For Using", Milliseconds(10000))) << door.errorOutput();
  EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0) << door.errorOutput();
  expectOnlyTheCallersStream(caller.received());
}

}  // namespace
}  // namespace remote_test
