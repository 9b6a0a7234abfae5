// Callers on ",auto" lines: scripted terminals of each kind, on a pty (the
// door on stdio, as under sshd) and on a telnet socket. Each must get the
// frame in its own charset, see nothing of the door's questions, and a
// terminal that answers nothing must not hold the first screen up.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/remote_line.h"
#include "support/cp437.h"
#include "support/terminal_program.h"

namespace remote_test {
namespace {

using test_support::Charset;
using test_support::cp437ToUtf8;
using Clock = std::chrono::steady_clock;

const std::string kQuestions = "\0337\x1b[s\x1b[6n\xef\xbb\xbf\x1b[6n\x1b[c\x1b[255;255H\x1b[6n";
// The generous bound on a silent terminal's cost; the door waits 0.4 s.
constexpr auto kSilentBound = std::chrono::milliseconds(500);

// Device attributes as a CTerm-style BBS terminal answers them.
std::string asCterm(const std::string& replies) {
  static const std::regex kDeviceAttributes("\x1b\\[\\?[0-9;]*c");
  return std::regex_replace(replies, kDeviceAttributes, "\x1b[=67;84;101;114;109;49;46;50c");
}

std::string junk(const std::string&) {
  std::string out;
  for (int i = 0; i < 300; ++i) {
    out += "\x1b[";
    out += std::string(static_cast<std::size_t>(i % 70), '7');
    out += i % 3 == 0 ? "R" : (i % 3 == 1 ? ";;R" : "\x01");
    out += static_cast<char>(0x80 + i % 100);
  }
  return out;
}

struct Terminal {
  const char* name;
  Charset charset;
  std::function<std::string(const std::string&)> rewrite;  // empty: answers as it is
  std::string cleanup;                                     // what must follow the questions
};

// The first cursor report whole and the start of the next, then nothing,
// however the answers are split.
std::function<std::string(const std::string&)> half() {
  auto left = std::make_shared<std::size_t>(std::string("\x1b[1;1R\x1b[1").size());
  return [left](const std::string& replies) {
    const std::string out = replies.substr(0, *left);
    *left -= out.size();
    return out;
  };
}

std::vector<Terminal> terminals() {
  return {
      {"utf8", Charset::kUtf8, nullptr, "\x1b[1;1H"},
      {"cterm", Charset::kCp437, asCterm, "\x1b[1;1H   \x1b[1;1H"},
      {"silent", Charset::kCp437, [](const std::string&) { return std::string(); },
       "\0338\x1b[u\x1b[K"},
      {"half", Charset::kCp437, half(), "\x1b[1;1H\x1b[K"},
      {"junk", Charset::kCp437, junk, "\0338\x1b[u\x1b[K"},
  };
}

std::string frameTop() {
  return "\xda" + std::string(77, '\xc4') + "\xbf";
}

// The caller's screen right after the probe's clean-up: nothing on it, the
// cursor back where it started.
void expectNoMark(const Terminal& t, const std::string& data) {
  const auto at = data.find(kQuestions);
  ASSERT_NE(at, std::string::npos) << t.name;
  ASSERT_EQ(data.substr(at + kQuestions.size(), t.cleanup.size()), t.cleanup) << t.name;
  test_support::TerminalScreen fresh(25, 80, t.charset);
  fresh.feed(data.substr(0, at + kQuestions.size() + t.cleanup.size()));
  for (int row = 1; row <= 25; ++row) {
    std::string text = fresh.screenText(row);
    // A UTF-8 terminal keeps the zero-width character with a cell: not seen.
    if (text == "\xef\xbb\xbf") text.clear();
    EXPECT_EQ(text, "") << t.name << " " << row;
  }
  EXPECT_EQ(fresh.cursor(), (test_support::CursorPosition{1, 1})) << t.name;
}

void expectFrame(const Terminal& t, const std::string& data, const std::string& row2) {
  EXPECT_EQ(row2, cp437ToUtf8(frameTop())) << t.name;
  if (t.charset == Charset::kUtf8) {
    EXPECT_NE(data.find("\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80"), std::string::npos) << t.name;
    EXPECT_EQ(data.find("\xc4\xc4"), std::string::npos) << t.name;
  } else {
    EXPECT_NE(data.find(frameTop()), std::string::npos) << t.name;
  }
}

TEST(AutoCaller, EachTerminalOnAPtyGetsItsCharsetAndNoTrace) {
  for (const Terminal& t : terminals()) {
    wall_test::WallBoard board;
    prepareRemoteBoard(board);
    test_support::TerminalOptions o;
    o.env = {"PCEXPRESS", "DOOR_COM1=stdio,auto", "TERM=xterm"};
    o.cwd = board.dir.path();
    o.charset = t.charset;
    o.rewriteAnswers = t.rewrite;
    test_support::TerminalProgram door(test_support::builtProgram("src/app/korvali"), o);
    Clock::time_point asked{}, answered{};
    ASSERT_TRUE(door.waitFor(
        [&](const test_support::TerminalScreen&) {
          const auto at = door.received().find(kQuestions);
          if (at == std::string::npos) return false;
          if (asked == Clock::time_point{}) asked = Clock::now();
          if (door.received().size() <= at + kQuestions.size()) return false;
          answered = Clock::now();
          return true;
        },
        Milliseconds(10000)))
        << t.name << door.errorOutput();
    ASSERT_TRUE(door.waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
        << t.name << door.errorOutput() << door.screen().text();
    door.pump(Milliseconds(200));
    EXPECT_LT(answered - asked, kSilentBound) << t.name;
    expectNoMark(t, door.received());
    expectFrame(t, door.received(), door.screenText(2));
    ASSERT_TRUE(door.sendKeys("Yauto\r"));
    ASSERT_TRUE(door.waitForText("Anonymous", Milliseconds(5000))) << t.name;
    ASSERT_TRUE(door.sendKeys("n"));
    EXPECT_EQ(door.waitExit(Milliseconds(10000)).code, 0) << door.errorOutput();
    // Nothing of the answers reached the wall as keys.
    EXPECT_EQ(board.wall().back(), (wall_test::Liner{"Bobby ", "auto", 1})) << t.name;
  }
}

TEST(AutoCaller, EachTerminalOnATelnetSocketGetsItsCharsetAndNoTrace) {
  for (const Terminal& t : terminals()) {
    wall_test::WallBoard board;
    prepareRemoteBoard(board);
    auto call = callListeningDoor(board, ",auto,telnet");
    const std::unique_ptr<Door> door = std::move(call.door);
    ASSERT_GE(call.fd, 0) << door->errorOutput();
    const auto caller = std::make_unique<CallerEnd>(call.fd, TelnetClient::kOn, t.charset);
    if (t.rewrite) caller->rewriteAnswers(t.rewrite);
    Clock::time_point asked{}, answered{};
    ASSERT_TRUE(caller->pumpUntil(
        [&] {
          const auto at = caller->data().find(kQuestions);
          if (at == std::string::npos) return false;
          if (asked == Clock::time_point{}) asked = Clock::now();
          if (caller->data().size() <= at + kQuestions.size()) return false;
          answered = Clock::now();
          return true;
        },
        Milliseconds(10000)))
        << t.name << door->errorOutput();
    ASSERT_TRUE(caller->waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
        << t.name << door->errorOutput() << caller->screen().text();
    caller->pump(Milliseconds(100));
    // This client never answers DO TERMINAL-TYPE or DO NAWS either.
    EXPECT_LT(answered - asked, kSilentBound) << t.name;
    expectNoMark(t, caller->data());
    expectFrame(t, caller->data(), caller->screen().screenText(2));
    ASSERT_TRUE(caller->send("Yauto\r"));
    ASSERT_TRUE(caller->waitForText("Anonymous", Milliseconds(5000))) << t.name;
    ASSERT_TRUE(caller->send("n"));
    EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
    EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
    EXPECT_EQ(board.wall().back(), (wall_test::Liner{"Bobby ", "auto", 1})) << t.name;
  }
}

// A terminal on a slow link: its answers come after the door has stopped
// waiting for them. The caller gets CP437 and the first screen; the late
// answers are not taken as typed.
TEST(AutoCaller, LateAnswersOfASlowLinkAreNotKeys) {
  wall_test::WallBoard board;
  prepareRemoteBoard(board);
  auto call = callListeningDoor(board, ",auto");
  const std::unique_ptr<Door> door = std::move(call.door);
  ASSERT_GE(call.fd, 0) << door->errorOutput();
  const auto caller = std::make_unique<CallerEnd>(call.fd, TelnetClient::kOff, Charset::kUtf8);
  std::string held;
  caller->rewriteAnswers([&](const std::string& replies) {
    held += replies;
    return std::string();
  });
  ASSERT_TRUE(caller->waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
      << door->errorOutput() << caller->screen().text();
  ASSERT_FALSE(held.empty());
  caller->rewriteAnswers(nullptr);
  ASSERT_TRUE(caller->send(held + "Y"));
  ASSERT_TRUE(caller->pumpUntil([&] { return caller->rowOf("Do You Want To Add A Liner?") == 0; },
                                Milliseconds(5000)));
  ASSERT_TRUE(caller->send("late\r"));
  ASSERT_TRUE(caller->waitForText("Anonymous", Milliseconds(5000))) << caller->screen().text();
  ASSERT_TRUE(caller->send("n"));
  EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
  EXPECT_EQ(board.wall().back(), (wall_test::Liner{"Bobby ", "late", 1}));
  EXPECT_NE(door->errorOutput().find("caller's terminal: CP437, no answer"), std::string::npos)
      << door->errorOutput();
}

// A telnet client that answers DO TERMINAL-TYPE and DO NAWS: what it says
// and what the probe found reach the sysop's log line.
TEST(AutoCaller, TelnetClientTellsItsTypeAndSize) {
  wall_test::WallBoard board;
  prepareRemoteBoard(board);
  auto call = callListeningDoor(board, ",telnet,auto");
  const std::unique_ptr<Door> door = std::move(call.door);
  ASSERT_GE(call.fd, 0) << door->errorOutput();
  const auto caller = std::make_unique<CallerEnd>(call.fd, TelnetClient::kOn, Charset::kUtf8);
  const auto sawInRaw = [&](const std::string& bytes) {
    return caller->pumpUntil([&] { return caller->received().find(bytes) != std::string::npos; },
                             Milliseconds(10000));
  };
  ASSERT_TRUE(sawInRaw("\xff\xfd\x18\xff\xfd\x1f"));
  ASSERT_TRUE(caller->send(
      std::string("\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0", 15)));
  ASSERT_TRUE(sawInRaw("\xff\xfa\x18\x01\xff\xf0"));
  ASSERT_TRUE(caller->send(std::string("\xff\xfa\x18\x00xterm-256color\xff\xf0", 20)));
  ASSERT_TRUE(caller->waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
      << door->errorOutput() << caller->screen().text();
  ASSERT_TRUE(caller->send("n"));
  EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
  EXPECT_NE(door->errorOutput().find("COM1 caller's terminal: UTF-8, 100x30, xterm-256color"),
            std::string::npos)
      << door->errorOutput();
}

// Debian's own telnet client on a UTF-8 terminal: it tells its TERM by
// TERMINAL-TYPE and passes the cursor reports through from the terminal,
// so the frame comes as box drawing and the log names the type it sent.
TEST(AutoCaller, DebianTelnetOnAUtf8TerminalGetsBoxDrawingAndTellsItsType) {
  const std::filesystem::path telnet = "/usr/bin/telnet";
  if (!std::filesystem::exists(telnet)) GTEST_SKIP() << "no " << telnet;
  for (const auto& [term, told] : std::vector<std::pair<std::string, std::string>>{
           {"xterm-256color", "XTERM-256COLOR"}, {"ansi", "ANSI"}}) {
    SCOPED_TRACE(term);
    wall_test::WallBoard board;
    prepareRemoteBoard(board);
    const int port = freeTcpPort();
    Door door(board, DoorOptions{.env = {"DOOR_COM1=listen:127.0.0.1:" + std::to_string(port) +
                                         ",telnet,auto"}});
    // telnet tries once: call only when the door listens.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (door.errorOutput().find("listening on") == std::string::npos && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto [callerEnd, clientTerminal] = openPty(PtyMode::kTerminal);
    // telnet -8: an 8-bit path both ways, as the README's caller uses it.
    Door client(
        board,
        DoorOptions{.env = {"TERM=" + term},
                    .descriptors = {{0, clientTerminal}, {1, clientTerminal}, {2, clientTerminal}},
                    .args = {"-8", "127.0.0.1", std::to_string(port)},
                    .controllingTerminal = true,
                    .program = telnet});
    ::close(clientTerminal);
    CallerEnd caller(callerEnd, TelnetClient::kOff, Charset::kUtf8);
    ASSERT_TRUE(caller.waitForText("Do You Want To Add A Liner?", Milliseconds(15000)))
        << door.errorOutput() << caller.screen().text();
    caller.pump(Milliseconds(200));
    std::string frame = "┌";
    for (int i = 0; i < 77; ++i) frame += "─";
    EXPECT_EQ(caller.screen().screenText(2), frame + "┐") << caller.screen().text();
    ASSERT_TRUE(caller.send("n"));
    EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0) << door.errorOutput();
    EXPECT_NE(door.errorOutput().find("caller's terminal: UTF-8, 80x25, " + told),
              std::string::npos)
        << door.errorOutput();
  }
}

}  // namespace
}  // namespace remote_test
