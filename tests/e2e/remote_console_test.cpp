// The sysop's console on a socket: a door with no terminal of its own
// serves its local console on DOOR_CONSOLE=unix:PATH, and korvali-console
// attaches a terminal to it, one sysop at a time, as often as wanted.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/remote_line.h"
#include "support/terminal_program.h"

namespace remote_test {
namespace {

namespace fs = std::filesystem;
using wall_test::Liner;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
constexpr Milliseconds kWait(10000);
constexpr std::string_view kBusy = "Another sysop is attached to this door.";

class ConsoleSocket : public testing::Test {
 protected:
  void SetUp() override {
    prepareRemoteBoard(board);
    socketPath = board.dir / "door.sock";
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    caller = std::make_unique<CallerEnd>(fds[0]);
    // stdin and stdout /dev/null: the door has no terminal of its own.
    door = std::make_unique<Door>(
        board, DoorOptions{.env = {"DOOR_COM1=fd:3", "DOOR_CONSOLE=unix:" + socketPath.string()},
                           .lineFd = fds[1],
                           .args = doorArgs()});
    ASSERT_TRUE(caller->waitForText(kQuestion, kWait)) << door->errorOutput();
  }

  virtual std::vector<std::string> doorArgs() const { return {}; }

  std::unique_ptr<test_support::TerminalProgram> attach() {
    test_support::TerminalOptions o;
    o.args = {socketPath.string()};
    o.env = {"TERM=xterm-256color"};
    o.charset = test_support::Charset::kUtf8;
    return std::make_unique<test_support::TerminalProgram>(
        test_support::builtProgram("tools/korvali-console/korvali-console"), o);
  }

  // The door lets a console that went away go when its next poll round
  // sees it closed; a sysop who attaches before that is turned away, so
  // asks again. Attached once the screen shows the text.
  std::unique_ptr<test_support::TerminalProgram> attachOnceLetGo(std::string_view text) {
    std::unique_ptr<test_support::TerminalProgram> console;
    for (int attempt = 0; attempt < 20; ++attempt) {
      console = attach();
      const test_support::TerminalProgram& c = *console;
      const auto refused = [&c] { return c.errorOutput().find(kBusy) != std::string::npos; };
      console->waitFor(
          [&](const test_support::TerminalScreen& s) { return s.contains(text) || refused(); },
          kWait);
      if (!refused()) break;
      std::this_thread::sleep_for(Milliseconds(50));
    }
    return console;
  }

  // A console that speaks the wire itself; -1 when the door is not there.
  int rawConsole() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  wall_test::WallBoard board;
  fs::path socketPath;
  std::unique_ptr<CallerEnd> caller;
  std::unique_ptr<Door> door;
};

// Reads until the door closes the connection; false if it stays open.
bool closedByDoor(int fd, Milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
  return false;
}

TEST_F(ConsoleSocket, SysopAttachesTypesDetachesAndAttachesAgain) {
  struct stat st {};
  ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto first = attach();
  ASSERT_TRUE(first->waitForText(kQuestion, kWait)) << first->errorOutput();
  // An xterm's Alt keys come with Esc first while it is attached (meta mode
  // off; otherwise Alt-C arrives as "ã"), and as before once it detaches.
  EXPECT_NE(first->received().find("\x1b[?1034l"), std::string::npos);
  EXPECT_EQ(first->screenText(18), "        Most Fanatic Writer : [Other] With [3] Times!");

  // A second sysop is turned away, and the first stays attached.
  const auto second = attach();
  EXPECT_EQ(second->waitExit(kWait).code, 1);
  EXPECT_NE(second->errorOutput().find(kBusy), std::string::npos) << second->errorOutput();

  // The sysop's keys are local keys: the caller sees the liner typed.
  ASSERT_TRUE(first->sendKeys("Yfrom the console"));
  ASSERT_TRUE(caller->waitForText("from the console", kWait)) << caller->screen().text();
  ASSERT_TRUE(first->sendKeys("\x1d"));  // Ctrl-]: detach
  EXPECT_EQ(first->waitExit(kWait).code, 0);
  EXPECT_TRUE(first->waitForText("detached; the door goes on.", Milliseconds(1000)))
      << first->screen().text();
  const std::string& drawn = first->received();
  EXPECT_NE(drawn.find("\x1b[?1034h", drawn.find("\x1b[?1034l")), std::string::npos);
  EXPECT_FALSE(door->endedWithin(Milliseconds(300)));

  // Attached again, the whole screen as it stands now.
  auto again = attach();
  ASSERT_TRUE(again->waitForText("from the console", kWait)) << again->screen().text();
  ASSERT_TRUE(again->sendKeys("\r"));
  ASSERT_TRUE(again->waitForText("Anonymous", kWait));
  ASSERT_TRUE(again->sendKeys("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
  EXPECT_EQ(again->waitExit(kWait).code, 0);
  EXPECT_TRUE(again->waitForText("the door ended (exit code 0).", Milliseconds(1000)))
      << again->screen().text();
  EXPECT_EQ(board.wall().back(), (Liner{"Bobby ", "from the console", 1}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
}

// The local clock's minute of the hour, as the door's time accounting
// counts it.
int clockMinute() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_min;
}

// The minutes shown on page 2 of the status bar, or -1.
int barMinutes(const test_support::TerminalScreen& screen) {
  for (int row = 1; row <= 25; ++row) {
    const std::string text = screen.screenText(row);
    const auto at = text.find("Min [");
    if (at != std::string::npos) return std::atoi(text.c_str() + at + 5);
  }
  return -1;
}

TEST_F(ConsoleSocket, SysopKeysThroughTheConsoleActAsLocalKeys) {
  auto console = attach();
  ASSERT_TRUE(console->waitForText(kQuestion, kWait)) << console->errorOutput();

  ASSERT_TRUE(console->sendKeys("\x1bOQ"));  // F2: page 2, with the minutes
  ASSERT_TRUE(console->waitForText(" Cnf [123456789] Acx [", kWait)) << console->screen().text();
  ASSERT_TRUE(console->waitFor([](const auto& s) { return barMinutes(s) > 0; }, kWait));
  const int minutes = barMinutes(console->screen());
  const int minuteShown = clockMinute();
  ASSERT_TRUE(console->sendKeys("\x1b[1;2A"));  // Shift+Up: one minute more
  EXPECT_TRUE(console->waitFor([&](const auto& s) { return barMinutes(s) == minutes + 1; }, kWait))
      << console->screen().text();

  ASSERT_TRUE(
      console->sendKeys("\x1b"
                        "c"));  // Alt+C: chat
  console->pump(Milliseconds(300));
  ASSERT_TRUE(console->sendKeys("hi caller"));
  EXPECT_TRUE(caller->waitForText("hi caller", kWait)) << caller->screen().text();
  ASSERT_TRUE(caller->send("hi sysop"));
  EXPECT_TRUE(console->waitForText("hi sysop", kWait)) << console->screen().text();
  ASSERT_TRUE(console->sendKeys("\x1b"));  // the sysop's Esc ends the chat
  console->pump(Milliseconds(300));

  ASSERT_TRUE(caller->send("n"));
  EXPECT_EQ(door->wait(kWait).code, 0) << door->errorOutput();
  // Written back with the minute the sysop gave, less any minute of the
  // clock that turned since the bar showed them.
  const int turned = clockMinute() != minuteShown ? 1 : 0;
  EXPECT_EQ(wall_test::getInt16(board.dir.read("PCEDOOR.DA0"), 355), minutes + 1 - turned);
}

TEST_F(ConsoleSocket, LastScreenOnTheSysopsShellLeavesTheBarsRowsOutAsTheDoorsDoes) {
  auto console = attach();
  ASSERT_TRUE(console->waitForText(kQuestion, kWait)) << console->errorOutput();
  ASSERT_TRUE(console->sendKeys("\x1bOQ"));  // F2: the bar over rows 1 and 2
  ASSERT_TRUE(console->waitForText(" Cnf [123456789]", kWait)) << console->screen().text();
  ASSERT_TRUE(console->sendKeys("\x1bq"));  // Alt+Q: the door ends with the bar up
  EXPECT_EQ(door->wait(kWait).code, 1) << door->errorOutput();
  EXPECT_EQ(console->waitExit(kWait).code, 0);
  ASSERT_TRUE(console->waitForText("the door ended (exit code 1).", Milliseconds(1000)))
      << console->screen().text();
  // Row by row as the door left it: the bar's rows blank, then the window.
  const std::string rows[] = {"",
                              "",
                              "",
                              "The Sysop Is Throwing You Out The Door!",
                              "Standby As Control Returns To The BBS.",
                              "5 4 3 2 1 Poff!",
                              "Draining Out Buffer...",
                              "korvali-console: the door ended (exit code 1)."};
  for (int row = 1; row <= 8; ++row) {
    EXPECT_EQ(console->screenText(row), rows[row - 1]) << row << "\n" << console->screen().text();
  }
}

TEST_F(ConsoleSocket, TerminalTypeNobodyKnowsIsNamedAndTheDoorStaysFree) {
  test_support::TerminalOptions o;
  o.args = {socketPath.string()};
  o.env = {"TERM=nosuchterminal"};
  test_support::TerminalProgram unknown(
      test_support::builtProgram("tools/korvali-console/korvali-console"), o);
  EXPECT_EQ(unknown.waitExit(kWait).code, 1);
  EXPECT_NE(unknown.errorOutput().find("no description of the terminal type TERM=nosuchterminal"),
            std::string::npos)
      << unknown.errorOutput();
  const auto console = attachOnceLetGo(kQuestion);
  EXPECT_TRUE(console->waitForText(kQuestion, kWait)) << console->errorOutput();
}

TEST_F(ConsoleSocket, TerminalSmallerThanTheScreenIsToldAtTheEnd) {
  test_support::TerminalOptions o;
  o.args = {socketPath.string()};
  o.env = {"TERM=xterm-256color"};
  o.charset = test_support::Charset::kUtf8;
  o.rows = 24;
  test_support::TerminalProgram console(
      test_support::builtProgram("tools/korvali-console/korvali-console"), o);
  ASSERT_TRUE(console.waitForText(kQuestion, kWait)) << console.errorOutput();
  ASSERT_TRUE(console.sendKeys("\x1d"));
  EXPECT_EQ(console.waitExit(kWait).code, 0);
  EXPECT_TRUE(
      console.screen().contains("the door's screen is 80 x 25, this terminal only 80 x 24."))
      << console.screen().text();
  // A terminal of the screen's size is not told.
  const auto fits = attachOnceLetGo(kQuestion);
  ASSERT_TRUE(fits->sendKeys("\x1d"));
  EXPECT_EQ(fits->waitExit(kWait).code, 0);
  EXPECT_FALSE(fits->screen().contains("this terminal only")) << fits->screen().text();
}

std::size_t bells(std::string_view bytes) {
  return static_cast<std::size_t>(std::ranges::count(bytes, '\a'));
}

// The door's beeps that change nothing on the screen: a bell the door
// shows (the caller's wake-up bell), the keys' beep, the kill flag's sweep.
struct Beep {
  const char* key;
  std::string_view sent;
};
constexpr Beep kBeeps[] = {
    {"Shift+Home", "\x1b[1;2H"}, {"Shift+Up", "\x1b[1;2A"}, {"Shift+Delete", "\x1b[3;2~"}};

TEST_F(ConsoleSocket, DoorsBeepsRingTheConsolesBell) {
  auto console = attach();
  ASSERT_TRUE(console->waitForText(kQuestion, kWait)) << console->errorOutput();
  for (const Beep& beep : kBeeps) {
    SCOPED_TRACE(beep.key);
    const std::size_t before = bells(console->received());
    ASSERT_TRUE(console->sendKeys(beep.sent));
    EXPECT_TRUE(
        console->waitFor([&](const auto&) { return bells(console->received()) > before; }, kWait));
  }
}

class QuietConsoleSocket : public ConsoleSocket {
 protected:
  std::vector<std::string> doorArgs() const override { return {"-Q"}; }
};

TEST_F(QuietConsoleSocket, QuietModeKeepsTheConsoleSilentAndTheCallerStillGetsTheBell) {
  auto console = attach();
  ASSERT_TRUE(console->waitForText(kQuestion, kWait)) << console->errorOutput();
  const std::size_t before = bells(console->received());
  for (const Beep& beep : kBeeps) ASSERT_TRUE(console->sendKeys(beep.sent));
  ASSERT_TRUE(caller->pumpUntil([&] { return bells(caller->received()) > 0; }, kWait));
  console->pump(Milliseconds(500));
  EXPECT_EQ(bells(console->received()), before);
}

TEST_F(ConsoleSocket, ConsoleThatBreaksTheWireIsDroppedAndTheDoorGoesOn) {
  const std::string hello("\x01\x05\x00KVCS\x02", 8);
  struct Case {
    const char* what;
    std::string sent;
  };
  const Case cases[] = {
      {"a key before its hello", std::string("\x20\x03\x00\x59\x15\x00", 6)},
      {"an older version", std::string("\x01\x05\x00KVCS\x01", 8)},
      {"a newer version", std::string("\x01\x05\x00KVCS\x03", 8)},
      {"a frame longer than any it may send", hello + std::string("\x20\xff\xff", 3)},
      {"a key frame of the wrong size", hello + std::string("\x20\x02\x00YY", 5)},
      {"a frame type of the door's", hello + std::string("\x13\x01\x00\x00", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = rawConsole();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.sent.size()));
    EXPECT_TRUE(closedByDoor(fd, Milliseconds(3000)));
    ::close(fd);
  }
  // A console that attaches and then reads nothing holds nothing up: the
  // caller's typing goes on, and once it has gone another attaches.
  const int stalled = rawConsole();
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(::send(stalled, hello.data(), hello.size(), MSG_NOSIGNAL), 8);
  ASSERT_TRUE(caller->send("Y"));
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(caller->send(i % 2 == 0 ? "abcdefghij" : "\b\b\b\b\b\b\b\b\b\b"));
  }
  ASSERT_TRUE(caller->send("fine\r"));
  ASSERT_TRUE(caller->waitForText("Anonymous", kWait)) << caller->screen().text();
  ::close(stalled);

  const auto console = attachOnceLetGo("Anonymous");
  ASSERT_TRUE(console->waitForText("Anonymous", kWait)) << console->screen().text();
  ::kill(door->pid(), SIGTERM);
  EXPECT_EQ(door->wait(kWait).code, 99);
  EXPECT_EQ(console->waitExit(kWait).code, 0);
  EXPECT_TRUE(console->waitForText("the door ended (exit code 99).", Milliseconds(1000)))
      << console->screen().text();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
}

TEST_F(ConsoleSocket, ConnectionThatNeverSaysHelloIsLetGoAndFreesThePlace) {
  const int silent = rawConsole();
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(closedByDoor(silent, Milliseconds(8000)));
  ::close(silent);
  const auto console = attach();
  EXPECT_TRUE(console->waitForText(kQuestion, kWait)) << console->errorOutput();
}

TEST_F(ConsoleSocket, SocketGoesWithADoorEndedBySignalOutsideTheExitChain) {
  for (const int signalNumber : {SIGUSR1, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    if (signalNumber != SIGUSR1) SetUp();
    ASSERT_TRUE(fs::exists(fs::symlink_status(socketPath)));
    ::kill(door->pid(), signalNumber);
    EXPECT_EQ(door->wait(kWait).signal, signalNumber);
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
  }
}

// A door of a given protocol version, played by the test: it sends what it
// is given to the first console that connects and keeps what comes back.
class ScriptedDoor {
 public:
  // hold: how long it reads nothing after its script.
  ScriptedDoor(const fs::path& path, std::string script, Milliseconds hold = Milliseconds(0))
      : script_(std::move(script)), hold_(hold) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedDoor() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  ScriptedDoor(const ScriptedDoor&) = delete;
  ScriptedDoor& operator=(const ScriptedDoor&) = delete;

  // What the console sent, once it has closed the connection.
  std::string received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    ::send(fd, script_.data(), script_.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(hold_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd c{fd, POLLIN, 0};
      if (::poll(&c, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }

  int listener_ = -1;
  std::string script_;
  std::string received_;
  Milliseconds hold_;
  std::thread thread_;
};

std::string frame(std::uint8_t type, const std::string& payload) {
  std::string out{static_cast<char>(type), static_cast<char>(payload.size() & 0xFF),
                  static_cast<char>(payload.size() >> 8)};
  return out + payload;
}

std::string helloFrame(char version) {
  return frame(0x01, std::string("KVCS") + version);
}

// 25 rows, "bar" on row 1 and "words" on row 3, the cursor at row 4
// (0-based 3) unless told.
std::string screenFrame(char cursorRow = 3) {
  std::string payload{'\x19', cursorRow, '\x00', '\x00'};
  for (int row = 0; row < 25; ++row) {
    const std::string text = row == 0 ? "bar" : row == 2 ? "words" : "";
    for (int column = 0; column < 80; ++column) {
      payload +=
          column < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(column)] : ' ';
      payload += '\x07';
    }
  }
  return frame(0x10, payload);
}

std::string windowFrame(int top, int bottom) {
  return frame(0x15, std::string{0, static_cast<char>(top), 79, static_cast<char>(bottom)});
}

TEST(ConsoleProtocolVersions, ConsoleAnswersEachDoorInItsVersionAndTakesTheWindowFromVersion2) {
  const std::string bye = frame(0x13, std::string(1, '\0'));
  struct Case {
    const char* what;
    std::string script;
    int status;
    char answered;       // the Hello version the console sent, 0 for none
    std::string row1;    // the last screen's first row
    std::string output;  // what the console says
  };
  const Case cases[] = {
      {"a version-1 door: no window, every row is the door's", helloFrame(1) + screenFrame() + bye,
       0, 1, "bar", "the door ended (exit code 0)."},
      {"a version-2 door with the bar above its window",
       helloFrame(2) + screenFrame() + windowFrame(2, 24) + bye, 0, 2, "",
       "the door ended (exit code 0)."},
      {"a window from a version-1 door", helloFrame(1) + screenFrame() + windowFrame(2, 24) + bye,
       1, 1, "", "a frame this console cannot read"},
      {"a window off the screen", helloFrame(2) + screenFrame() + windowFrame(2, 25) + bye, 1, 2,
       "", "a frame this console cannot read"},
      {"a newer door", helloFrame(3) + screenFrame() + bye, 1, 0, "",
       "the door speaks version 3 of the console protocol"},
      // Rows and cursors count from 0: the screen's row count is one past.
      {"a screen with its cursor on the row below it", helloFrame(2) + screenFrame(25) + bye, 1,
       2, "", "a frame this console cannot read"},
      {"a cursor on the row below the screen",
       helloFrame(2) + screenFrame() + frame(0x12, std::string("\x19\x00\x00", 3)) + bye, 1, 2,
       "", "a frame this console cannot read"},
      {"a row below the screen",
       helloFrame(2) + screenFrame() + frame(0x11, "\x19" + std::string(160, '\x07')) + bye, 1,
       2, "", "a frame this console cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir scratch;
    const fs::path path = scratch.path() / "door.sock";
    ScriptedDoor door(path, c.script);
    test_support::TerminalOptions o;
    o.args = {path.string()};
    o.env = {"TERM=xterm-256color"};
    o.charset = test_support::Charset::kUtf8;
    test_support::TerminalProgram console(
        test_support::builtProgram("tools/korvali-console/korvali-console"), o);
    EXPECT_EQ(console.waitExit(kWait).code, c.status) << console.errorOutput();
    const std::string answer = door.received();
    EXPECT_EQ(answer, c.answered == 0 ? std::string() : helloFrame(c.answered));
    if (c.status == 0) {
      EXPECT_EQ(console.screenText(1), c.row1) << console.screen().text();
      EXPECT_EQ(console.screenText(3), "words") << console.screen().text();
      EXPECT_TRUE(console.screen().contains(c.output)) << console.screen().text();
    } else {
      EXPECT_NE(console.errorOutput().find(c.output), std::string::npos) << console.errorOutput();
    }
  }
}

// A door that takes no keys for a while: the console keeps a few KB of
// them for it and drops the rest, rather than growing without end.
TEST(ConsoleKeyQueue, KeysForADoorThatDoesNotReadAreCapped) {
  test_support::TempDir scratch;
  const fs::path path = scratch.path() / "door.sock";
  ScriptedDoor door(path, helloFrame(2) + screenFrame(), Milliseconds(4000));
  test_support::TerminalOptions o;
  o.args = {path.string()};
  o.env = {"TERM=xterm-256color"};
  o.charset = test_support::Charset::kUtf8;
  test_support::TerminalProgram console(
      test_support::builtProgram("tools/korvali-console/korvali-console"), o);
  ASSERT_TRUE(console.waitForText("words", kWait)) << console.errorOutput();
  constexpr std::size_t kKeys = 50000;
  ASSERT_TRUE(console.sendKeys(std::string(kKeys, 'a')));
  // Past the door's hold, and a while for what the console kept to go.
  console.pump(Milliseconds(5000));
  ASSERT_TRUE(console.sendKeys("\x1d"));
  EXPECT_EQ(console.waitExit(kWait).code, 0);
  const std::size_t keyFrames = (door.received().size() - helloFrame(2).size()) / 6;
  EXPECT_GT(keyFrames, 0u);
  // What the socket's buffer held, and the console's own few KB.
  EXPECT_LT(keyFrames, kKeys / 2);
}

TEST(ConsoleWithoutADoor, SaysWhatKeepsADoorFromMakingItsSocketThere) {
  test_support::TempDir scratch;
  const fs::path shared = scratch.path() / "shared";
  const fs::path own = scratch.path() / "own";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_all);
  fs::create_directory(own);
  fs::permissions(own, fs::perms::owner_all);
  struct Case {
    fs::path socket;
    std::string said;
  };
  const Case cases[] = {
      {shared / "door.sock",
       "no door serves a console there; a door makes its socket only in a "
       "directory no one but its user may write to (mkdir -m 700 DIR), and "
       "others may write to " +
           shared.string() + "\n"},
      {scratch.path() / "missing" / "door.sock",
       "no door serves a console there (there is no directory " +
           (scratch.path() / "missing").string() + ")\n"},
      {own / "door.sock", "no door serves a console there\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socket);
    test_support::TerminalOptions o;
    o.args = {c.socket.string()};
    o.env = {"TERM=xterm-256color"};
    test_support::TerminalProgram console(
        test_support::builtProgram("tools/korvali-console/korvali-console"), o);
    EXPECT_EQ(console.waitExit(kWait).code, 1);
    EXPECT_EQ(console.errorOutput(), "korvali-console: " + c.socket.string() + ": " + c.said);
  }
}

TEST(ConsoleWhileWaiting, EscFromTheConsoleEndsTheWaitForACaller) {
  wall_test::WallBoard board;
  prepareRemoteBoard(board);
  const fs::path socketPath = board.dir / "door.sock";
  Door door(board, DoorOptions{.env = {"DOOR_COM1=listen:127.0.0.1:0",
                                       "DOOR_CONSOLE=unix:" + socketPath.string()}});
  test_support::TerminalOptions o;
  o.args = {socketPath.string()};
  o.env = {"TERM=xterm-256color"};
  o.charset = test_support::Charset::kUtf8;
  // Started with the door, before its socket is there: the console gives
  // a starting door a moment.
  auto console = std::make_unique<test_support::TerminalProgram>(
      test_support::builtProgram("tools/korvali-console/korvali-console"), o);
  ASSERT_TRUE(console->waitForText("Node 0, caller Bobby", kWait)) << console->screen().text();
  ASSERT_TRUE(console->sendKeys("\x1b"));
  EXPECT_EQ(door.wait(kWait).code, 99) << door.errorOutput();
  EXPECT_EQ(console->waitExit(kWait).code, 0);
  EXPECT_TRUE(console->waitForText("the door ended (exit code 99).", Milliseconds(1000)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath)));
}


constexpr uid_t kNobody = 65534;

// Becomes the unprivileged user in a forked child, or ends it.
void becomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    ::_exit(120);
  }
}

// A door forged by another user (nobody): a child that listens at path and
// sends the script to whoever connects, then counts what it is sent.
class ForeignDoor {
 public:
  ForeignDoor(const fs::path& path, const std::string& script) {
    int report[2];
    EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      becomeNobody();
      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(listener, 1) != 0) {
        ::_exit(121);
      }
      if (::write(report[1], "r", 1) != 1) ::_exit(122);
      pollfd p{listener, POLLIN, 0};
      std::uint32_t received = 0;
      if (::poll(&p, 1, 10000) == 1) {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::send(fd, script.data(), script.size(), MSG_NOSIGNAL);
        char buffer[256];
        for (;;) {
          pollfd c{fd, POLLIN, 0};
          if (::poll(&c, 1, 10000) != 1) break;
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          received += static_cast<std::uint32_t>(n);
        }
      }
      if (::write(report[1], &received, sizeof received) != sizeof received) ::_exit(123);
      ::_exit(0);
    }
    ::close(report[1]);
    report_ = report[0];
    char ready = 0;
    ready_ = ::read(report_, &ready, 1) == 1;
  }
  ~ForeignDoor() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(report_);
  }
  ForeignDoor(const ForeignDoor&) = delete;
  ForeignDoor& operator=(const ForeignDoor&) = delete;

  bool ready() const { return ready_; }
  // How many bytes the console sent it, once the console has gone.
  std::uint32_t received() {
    std::uint32_t n = 0;
    EXPECT_EQ(::read(report_, &n, sizeof n), static_cast<ssize_t>(sizeof n));
    return n;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  bool ready_ = false;
};

test_support::TerminalOptions consoleOn(const fs::path& socket) {
  test_support::TerminalOptions o;
  o.args = {socket.string()};
  o.env = {"TERM=xterm-256color"};
  o.charset = test_support::Charset::kUtf8;
  return o;
}

std::string consoleProgram() {
  return test_support::builtProgram("tools/korvali-console/korvali-console");
}

TEST(ForgedConsoleSocket, InADirectoryOthersMayWriteToIsRefusedBeforeAByteIsSent) {
  test_support::TempDir scratch;
  const fs::path shared = scratch.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);  // world-writable, not sticky
  ScriptedDoor forged(shared / "door.sock", helloFrame(2) + screenFrame());
  test_support::TerminalProgram console(consoleProgram(), consoleOn(shared / "door.sock"));
  EXPECT_EQ(console.waitExit(kWait).code, 1);
  EXPECT_EQ(console.errorOutput(), "korvali-console: " + (shared / "door.sock").string() +
                                       ": not attaching: others may write to the directory " +
                                       shared.string() +
                                       " and so swap what lies in it (it is not sticky)\n");
  EXPECT_EQ(forged.received(), "");
  EXPECT_FALSE(console.screen().contains("words"));
}

// Run as root (as the CI does): another user's socket in a sticky shared
// directory, as /tmp is, and one whose file was made to look like ours.
TEST(ForgedConsoleSocket, OfAnotherUserIsRefusedBeforeAByteIsSent) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user (nobody) in a child";
  test_support::TempDir scratch;
  fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  const fs::path shared = scratch.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path socket = shared / "door.sock";
  struct Case {
    const char* what;
    bool ownedByUs;  // the socket file handed to root after it was made
    std::string says;
  };
  const Case cases[] = {
      {"a socket of another user", false,
       "not attaching: the socket belongs to user 65534, not to this user"},
      {"another user's program behind a socket file of ours", true,
       "not attaching: the program serving it runs as user 65534, not as this user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(socket);
    ForeignDoor forged(socket, helloFrame(2) + screenFrame());
    ASSERT_TRUE(forged.ready());
    if (c.ownedByUs) ASSERT_EQ(::lchown(socket.c_str(), 0, 0), 0);
    test_support::TerminalProgram console(consoleProgram(), consoleOn(socket));
    EXPECT_EQ(console.waitExit(kWait).code, 1);
    EXPECT_EQ(console.errorOutput(), "korvali-console: " + socket.string() + ": " + c.says + "\n");
    EXPECT_EQ(forged.received(), 0u);
    EXPECT_FALSE(console.screen().contains("words"));
  }
}

// What a process of another user gets from the door's socket: nothing.
// -1 and errno when it cannot connect, else the bytes it read before the
// door closed the connection (-2 if it stayed open).
int foreignAttach(const fs::path& socket, int& error) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -3;
  const pid_t pid = ::fork();
  if (pid == 0) {
    becomeNobody();
    int result[2] = {0, 0};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      result[0] = -1;
      result[1] = errno;
    } else {
      result[0] = -2;
      pollfd p{fd, POLLIN, 0};
      char buffer[256];
      if (::poll(&p, 1, 5000) == 1) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n >= 0) result[0] = static_cast<int>(n);
      }
    }
    if (::write(report[1], result, sizeof result) != sizeof result) ::_exit(1);
    ::_exit(0);
  }
  ::close(report[1]);
  int result[2] = {-3, 0};
  if (::read(report[0], result, sizeof result) != sizeof result) result[0] = -3;
  ::close(report[0]);
  ::waitpid(pid, nullptr, 0);
  error = result[1];
  return result[0];
}

TEST_F(ConsoleSocket, AnotherUsersProcessCannotAttach) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user (nobody) in a child";
  int error = 0;
  EXPECT_EQ(foreignAttach(socketPath, error), -1);
  EXPECT_EQ(error, EACCES);
  // The socket opened to everyone on purpose: the door still closes the
  // connection without a byte.
  fs::permissions(board.dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(socketPath, fs::perms::all);
  EXPECT_EQ(foreignAttach(socketPath, error), 0);
  const auto console = attach();
  EXPECT_TRUE(console->waitForText(kQuestion, kWait)) << console->errorOutput();
}

}  // namespace
}  // namespace remote_test
