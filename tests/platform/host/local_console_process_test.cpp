// The local console as a process sees it: a key wait that costs no CPU,
// signals that end the program through the exit chain, the transcript on a
// pipe, the rendering on a terminal, and the terminal given back at the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/terminal_program.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::Milliseconds;

std::filesystem::path probe() {
  return test_support::builtProgram("tests/platform/host/local_console_probe");
}

// Reads from fd into text until it contains what, or the time is up.
bool readUntil(int fd, std::string& text, const std::string& what, Milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (text.find(what) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<Milliseconds>(end - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The CPU microseconds of the last report line that starts with word.
long cpuOf(const std::string& reports, const std::string& word) {
  const std::regex pattern(word + "[^\n]* cpu=([0-9]+)");
  long cpu = -1;
  for (std::sregex_iterator it(reports.begin(), reports.end(), pattern), end; it != end; ++it) {
    cpu = std::stol((*it)[1]);
  }
  return cpu;
}

struct Pipes {
  int in[2]{-1, -1}, out[2]{-1, -1}, err[2]{-1, -1};
  Pipes() {
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  }
  ~Pipes() {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  test_support::SpawnOptions options() const {
    test_support::SpawnOptions o;
    o.descriptors = {{0, in[0]}, {1, out[1]}, {2, err[1]}};
    return o;
  }
  void closeChildEnds() {
    for (int* fd : {&in[0], &out[1], &err[1]}) {
      ::close(*fd);
      *fd = -1;
    }
  }
};

// 1% of a core over the time the probe is left waiting.
constexpr auto kWait = 2000ms;
constexpr long kCpuBudgetMicroseconds = 20'000;

TEST(LocalConsoleProcess, WaitingForAKeyCostsNoCpu) {
  Pipes pipes;
  ChildProcess child(probe(), pipes.options());
  pipes.closeChildEnds();
  std::string err;
  ASSERT_TRUE(readUntil(pipes.err[0], err, "ready", 10s)) << err;
  std::this_thread::sleep_for(kWait);
  ASSERT_EQ(::write(pipes.in[1], "q", 1), 1);
  ASSERT_TRUE(readUntil(pipes.err[0], err, "exit", 10s)) << err;
  EXPECT_NE(err.find("key 1071 shift 00"), std::string::npos) << err;
  EXPECT_LT(cpuOf(err, "key") - cpuOf(err, "ready"), kCpuBudgetMicroseconds) << err;
  EXPECT_EQ(child.wait(10s).code, 0);

  // With no terminal on stdout, the console's teletype output is there.
  std::string out;
  readUntil(pipes.out[0], out, "never", 100ms);
  EXPECT_EQ(out, "\xe2\x98\xba Hello\r\n");
}

TEST(LocalConsoleProcess, KeysFromAPipeAreNotLostAndLastWordsReachTheTranscript) {
  // More keys than the BIOS buffer holds, then the end of input.
  Pipes pipes;
  test_support::SpawnOptions options = pipes.options();
  options.args = {"20", "error"};
  ChildProcess child(probe(), options);
  pipes.closeChildEnds();
  const std::string keys = "abcdefghijklmnopqrs\r";
  ASSERT_EQ(::write(pipes.in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  ::close(pipes.in[1]);
  pipes.in[1] = -1;
  std::string err;
  ASSERT_TRUE(readUntil(pipes.err[0], err, "exit", 10s)) << err;
  EXPECT_NE(err.find("key 1372"), std::string::npos) << err;  // "r", the 18th
  EXPECT_NE(err.find("key 1c0d"), std::string::npos) << err;
  EXPECT_EQ(child.wait(10s).code, 5);
  // Reported after the exit chain stopped the console: still in the transcript.
  std::string out;
  readUntil(pipes.out[0], out, "Runtime error 5\r\n", 1s);
  EXPECT_NE(out.find("\r\nRuntime error 5\r\n"), std::string::npos) << out;
}

TEST(LocalConsoleProcess, SignalsEndThroughTheExitChain) {
  struct Case {
    int signal;
    bool endOfInput;  // stdin closed first: waiting must not spin on it
  };
  for (const Case c : {Case{SIGTERM, true}, Case{SIGHUP, false}, Case{SIGINT, false}}) {
    SCOPED_TRACE(c.signal);
    Pipes pipes;
    ChildProcess child(probe(), pipes.options());
    pipes.closeChildEnds();
    if (c.endOfInput) {
      ::close(pipes.in[1]);
      pipes.in[1] = -1;
    }
    std::string err;
    ASSERT_TRUE(readUntil(pipes.err[0], err, "ready", 10s)) << err;
    if (c.endOfInput) std::this_thread::sleep_for(kWait);
    ::kill(child.pid(), c.signal);
    ASSERT_TRUE(readUntil(pipes.err[0], err, "exit", 10s)) << err;
    EXPECT_EQ(child.wait(10s).code, 99);
    if (c.endOfInput) {
      EXPECT_LT(cpuOf(err, "exit") - cpuOf(err, "ready"), kCpuBudgetMicroseconds) << err;
    }
  }
}

TEST(LocalConsoleProcess, RendersOnATerminalAndDecodesItsKeys) {
  test_support::TerminalOptions options;
  options.args = {"3"};
  options.env = {"TERM=xterm-256color"};
  options.lineDescriptor = 3;  // no caller: the line is unused
  options.localTerminal = true;
  test_support::TerminalProgram program(probe(), options);
  ASSERT_TRUE(program.waitForLocalText("\u263A Hello", 10s)) << program.errorOutput();
  const test_support::TerminalScreen& screen = *program.localScreen();
  EXPECT_EQ(screen.cell(1, 3).pcAttribute(), 0x1E);
  EXPECT_EQ(screen.cell(1, 1).text, "\u263A");
  EXPECT_EQ(screen.cursor(), (test_support::CursorPosition{3, 5}));

  const auto waitForReport = [&](const std::string& what) {
    return program.waitFor(
        [&](const auto&) { return program.errorOutput().find(what) != std::string::npos; }, 10s);
  };
  ASSERT_TRUE(program.sendLocalKeys("\x1b[1;2A"));
  EXPECT_TRUE(waitForReport("key 4800 shift 02")) << program.errorOutput();
  ASSERT_TRUE(program.sendLocalKeys("\xc3\xa9"));  // UTF-8 back to CP437
  EXPECT_TRUE(waitForReport("key 0082 shift 00")) << program.errorOutput();
  ASSERT_TRUE(program.sendLocalKeys("\x1b"));  // a lone Esc, after its pause
  EXPECT_TRUE(waitForReport("key 011b shift 00")) << program.errorOutput();
  EXPECT_EQ(program.waitExit(10s).code, 0) << program.errorOutput();
  // Back on the ordinary screen, the console's rows in use are still there.
  program.pump(200ms);
  EXPECT_NE(program.localScreen()->text().find("\u263A Hello"), std::string::npos)
      << program.localScreen()->text();
}

TEST(LocalConsoleProcess, RowsBelowTheScreenAreClearedAfterAModeSet) {
  test_support::TerminalOptions options;
  options.args = {"2", "font"};
  options.env = {"TERM=xterm-256color"};
  options.lineDescriptor = 3;
  options.localTerminal = true;
  options.rows = 50;
  test_support::TerminalProgram program(probe(), options);
  ASSERT_TRUE(program.waitForLocalText("Row forty", 10s)) << program.errorOutput();
  ASSERT_TRUE(program.sendLocalKeys("a"));
  ASSERT_TRUE(program.waitFor(
      [&](const auto&) { return program.errorOutput().find("key 1e61") != std::string::npos; },
      10s));
  program.pump(200ms);  // the round that draws the 25-line screen
  EXPECT_EQ(program.localScreen()->text().find("Row forty"), std::string::npos)
      << program.localScreen()->text();
  ASSERT_TRUE(program.sendLocalKeys("b"));
  EXPECT_EQ(program.waitExit(10s).code, 0);
}

// A pty as the sysop's terminal, in its ordinary cooked mode, with the
// probe's stderr on a pipe; what the probe draws is drained as it comes.
class SysopPty {
 public:
  SysopPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    char name[128] = {};
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    EXPECT_EQ(::ptsname_r(master_, name, sizeof name), 0);
    // Kept open here too, so its modes can be read after the probe ends.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave_, 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    EXPECT_EQ(::tcgetattr(slave_, &cooked_), 0);
    EXPECT_EQ(::pipe2(err_, O_CLOEXEC), 0);
  }
  ~SysopPty() {
    for (int fd : {master_, slave_, err_[0], err_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // stdout is the pty too, or else the stderr pipe (keys from the
  // terminal, the transcript elsewhere).
  test_support::SpawnOptions options(std::vector<std::string> args, bool rendered) const {
    test_support::SpawnOptions o;
    o.args = std::move(args);
    o.env = {"TERM=xterm-256color"};
    o.descriptors = {{0, slave_}, {1, rendered ? slave_ : err_[1]}, {2, err_[1]}};
    return o;
  }
  void closeChildEnd() {
    ::close(err_[1]);
    err_[1] = -1;
  }

  // Drains the terminal and stderr until text (one of the two) holds what.
  bool waitFor(const std::string& text, const std::string& what, Milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (text.find(what) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<Milliseconds>(end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      drain(left);
    }
    return true;
  }
  // Reads what is there for a little while.
  void drain(Milliseconds atMost) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {err_[0], POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(atMost.count())) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? screen : err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  void type(std::string_view keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The terminal's modes are back as they were before the probe started.
  void expectCooked() const {
    termios now{};
    ASSERT_EQ(::tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_lflag, cooked_.c_lflag);
    EXPECT_EQ(now.c_iflag, cooked_.c_iflag);
  }

  std::string screen, err;

 private:
  int master_ = -1, slave_ = -1;
  int err_[2] = {-1, -1};
  termios cooked_{};
};

TEST(LocalConsoleProcess, TheTerminalIsGivenBackOnEveryEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int signal;  // 0: a key ends the wait
    int code;    // exit code, or -1 for death by the signal
    bool rendered = true;
  };
  const Case cases[] = {
      {"normal end", {"1"}, 0, 0},           {"run-time error", {"1", "error"}, 0, 5},
      {"hang-up signal", {"1"}, SIGHUP, 99}, {"abort", {"1"}, SIGABRT, -1},
      {"quit", {"1"}, SIGQUIT, -1},          {"abort, keys only", {"1"}, SIGABRT, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysopPty pty;
    ChildProcess child(probe(), pty.options(c.args, c.rendered));
    pty.closeChildEnd();
    ASSERT_TRUE(pty.waitFor(pty.err, "ready", 10s)) << pty.err;
    if (c.rendered) {
      ASSERT_TRUE(pty.waitFor(pty.screen, "Hello", 10s)) << pty.screen;
    }
    if (c.signal == 0) {
      pty.type("q");
    } else {
      ::kill(child.pid(), c.signal);
    }
    child.waitForExit(10s);
    pty.drain(200ms);
    const test_support::ExitStatus status = child.wait(1s);
    EXPECT_EQ(status.code, c.code);
    if (c.code < 0) {
      EXPECT_EQ(status.signal, c.signal);
    }
    pty.expectCooked();
    if (!c.rendered) continue;
    // Out of the alternate screen with the cursor on, after the last drawing.
    const std::size_t hidden = pty.screen.rfind("\x1b[?25l");
    const std::size_t shown = pty.screen.rfind("\x1b[?25h");
    EXPECT_TRUE(hidden == std::string::npos || (shown != std::string::npos && shown > hidden));
    EXPECT_NE(pty.screen.rfind("\x1b[?1049l"), std::string::npos);
    // An xterm's meta mode, off while the console draws, is on again.
    const std::size_t metaOff = pty.screen.rfind("\x1b[?1034l");
    ASSERT_NE(metaOff, std::string::npos);
    EXPECT_NE(pty.screen.find("\x1b[?1034h", metaOff), std::string::npos);
  }
}

}  // namespace
