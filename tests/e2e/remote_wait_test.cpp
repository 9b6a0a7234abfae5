// A door whose line waits for its caller (listen:, pty) and no caller
// comes: the sysop sees what it waits on, and Esc, Ctrl-C or a signal ends
// the wait at once with no carrier, the drop file written back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/remote_line.h"

namespace remote_test {
namespace {

const std::filesystem::file_time_type kLongAgo =
    std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool waitForFileText(const std::filesystem::path& path, std::string_view text,
                     Milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (fileText(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(Milliseconds(20));
  }
  return true;
}

TEST(CallerWait, KeyOrSignalEndsTheWaitWithTheDropFileWrittenBack) {
  struct Case {
    const char* line;
    const char* shows;     // what the sysop is told the door waits on
    std::string_view key;  // typed on the sysop's keyboard; empty: SIGTERM
  };
  for (const Case c : {Case{"listen:127.0.0.1:0", "listening on 127.0.0.1:", "\x1b"},
                       Case{"listen:127.0.0.1:0", "listening on 127.0.0.1:", "\x03"},
                       Case{"pty", "pty /dev/pts/", "\x1b"},
                       Case{"listen:127.0.0.1:0", "listening on 127.0.0.1:", ""}}) {
    SCOPED_TRACE(std::string(c.line) + (c.key.empty() ? " SIGTERM" : " key"));
    wall_test::WallBoard board;
    prepareRemoteBoard(board);
    std::filesystem::last_write_time(board.dir / "PCEDOOR.DA0", kLongAgo);
    const std::string wallBefore = board.wallBytes();
    const auto console = board.dir / "console.txt";
    const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int keys[2];
    ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
    Door door(board, DoorOptions{.env = {std::string("DOOR_COM1=") + c.line},
                                 .descriptors = {{0, keys[0]}, {1, out}}});
    ::close(keys[0]);
    ::close(out);

    ASSERT_TRUE(waitForFileText(console, "Waiting for a caller on COM1, ", Milliseconds(10000)))
        << fileText(console) << door.errorOutput();
    ASSERT_TRUE(waitForFileText(console, "Node 0, caller Bobby", Milliseconds(2000)));
    EXPECT_NE(fileText(console).find(c.shows), std::string::npos) << fileText(console);
    EXPECT_FALSE(door.endedWithin(Milliseconds(200)));

    if (c.key.empty()) {
      ::kill(door.pid(), SIGTERM);
    } else {
      ASSERT_EQ(::write(keys[1], c.key.data(), c.key.size()), static_cast<ssize_t>(c.key.size()));
    }
    EXPECT_TRUE(door.endedWithin(Milliseconds(2000)));
    EXPECT_EQ(door.wait(Milliseconds(1000)).code, 99) << door.errorOutput();
    ::close(keys[1]);
    if (!c.key.empty()) EXPECT_NE(fileText(console).find("No caller..."), std::string::npos);
    EXPECT_EQ(board.dir.read("PCEDOOR.DA0").size(), 742u);
    EXPECT_GT(std::filesystem::last_write_time(board.dir / "PCEDOOR.DA0"),
              kLongAgo + std::chrono::hours(1));
    EXPECT_EQ(board.wallBytes(), wallBefore);
  }
}

// With stderr on the terminal the console draws on, the pty's name is
// told on the waiting screen alone: a line on stderr would be written into
// the middle of that screen.
TEST(CallerWait, PtyNameStaysOffTheConsoleTerminal) {
  wall_test::WallBoard board;
  prepareRemoteBoard(board);
  const auto [sysopEnd, sysopTerminal] = openPty(PtyMode::kTerminal);
  Door door(board, DoorOptions{.env = {"DOOR_COM1=pty", "TERM=xterm"},
                               .descriptors = {
                                   {0, sysopTerminal}, {1, sysopTerminal}, {2, sysopTerminal}}});
  ::close(sysopTerminal);
  CallerEnd sysop(sysopEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
  ASSERT_TRUE(sysop.waitForText("Node 0, caller Bobby", Milliseconds(10000)))
      << sysop.screen().text();
  sysop.pump(Milliseconds(200));
  EXPECT_EQ(sysop.screen().screenText(1).rfind("Waiting for a caller on COM1, pty /dev/pts/", 0),
            0u)
      << sysop.screen().text();
  EXPECT_FALSE(sysop.screen().contains("korvali: COM1 on")) << sysop.screen().text();
  ASSERT_TRUE(sysop.send("\x1b"));
  EXPECT_TRUE(door.endedWithin(Milliseconds(3000)));
  EXPECT_EQ(door.wait(Milliseconds(1000)).code, 99);
}

}  // namespace
}  // namespace remote_test
