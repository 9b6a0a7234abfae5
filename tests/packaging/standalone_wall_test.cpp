// The telnet wall with no board in front, as a sysop runs it: the service
// manager accepts each connection and starts korvali-call on it
// (systemd-socket-activate as systemd's Accept=yes socket would, and
// xinetd), and two telnet callers are on the wall at once, each on a node
// of its own: one whose client sends USER, one who is asked for a name.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/wall_board.h"
#include "support/process.h"
#include "support/terminal_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::Milliseconds;
using wall_test::Liner;

// A port nobody listens on now.
int freePort() {
  // The port in the zeroed address is 0, which makes bind pick a free one; getsockname then reads
  // back which it was.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Whether something listens on the loopback port, from the kernel's table
// (a test connection would start a call).
bool listening(int port) {
  // The table gives ports as four upper-case hex digits and the listening state as 0A, so port
  // 8080 is sought as ":1F90 ".
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, ":%04X ", port);
  while (std::getline(table, line)) {
    if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string dropName(const wall_test::WallBoard& board, int node) {
  const std::string drop = board.dir.read("PCEDOOR.DA" + std::to_string(node));
  if (drop.empty()) return {};
  // The first byte is the length of the name that follows: a 4 and then "Jane" gives "Jane". The
  // cast keeps a length above 127 from turning negative where char is signed.
  return drop.substr(1, static_cast<std::uint8_t>(drop[0]));
}

enum class Manager { kSystemd, kXinetd };

// Runs the same test under each service manager. SetUp prepares the board and picks the port; the
// test must call startManager before it opens a caller, since callers connect to that port.
class StandaloneWall : public testing::TestWithParam<Manager> {
 protected:
  void SetUp() override {
    board.writeControl("Bracketl=[\r\nBracketr=]\r\n");
    fs::create_directory(board.dir / "bin");
    for (const char* program : {"src/app/korvali", "tools/korvali-drop/korvali-drop"}) {
      const fs::path built = test_support::builtProgram(program);
      // The two programs are built in different directories, while KORVALI_BINDIR names a single
      // one, so links bring them together.
      fs::create_symlink(built, board.dir / "bin" / built.filename());
    }
    port = freePort();
  }

  void startManager() {
    const fs::path call = test_support::builtProgram("packaging/korvali-call");
    const std::string boardDir = board.dir.path().string();
    const std::string bin = (board.dir / "bin").string();
    test_support::SpawnOptions o;
    fs::path program;
    if (GetParam() == Manager::kSystemd) {
      program = "/usr/bin/systemd-socket-activate";
      // With -a the tool accepts each connection itself and starts one process for it, and --inetd
      // hands over the socket as standard input and output. Each -E passes one variable on to that
      // process.
      o.args = {"--inetd",
                "-l",
                "127.0.0.1:" + std::to_string(port),
                "-E",
                "KORVALI_BOARD=" + boardDir,
                "-E",
                "KORVALI_BINDIR=" + bin,
                "-a",
                call.string()};
    } else {
      program = "/usr/sbin/xinetd";
      // The service runs as the user who runs the test, so it can write to the board directory and
      // needs no root. "wait = no" makes xinetd serve several connections at the same time.
      const passwd* me = ::getpwuid(::geteuid());
      std::ostringstream conf;
      conf << "service korvali\n{\n"
           << "  type = UNLISTED\n  port = " << port << "\n  bind = 127.0.0.1\n"
           << "  socket_type = stream\n  protocol = tcp\n  wait = no\n"
           << "  user = " << (me != nullptr ? me->pw_name : "root") << "\n"
           << "  server = " << call.string() << "\n"
           << "  env = KORVALI_BOARD=" << boardDir << " KORVALI_BINDIR=" << bin << "\n"
           << "  instances = 4\n}\n";
      board.dir.write("xinetd.conf", conf.str());
      o.args = {"-dontfork", "-f", (board.dir / "xinetd.conf").string()};
    }
    manager = std::make_unique<test_support::ChildProcess>(program, o);
    // Waits at most 100 times 50 ms, about five seconds, for the manager to open its port.
    for (int i = 0; i < 100 && !listening(port); ++i) ::usleep(50000);
    ASSERT_TRUE(listening(port)) << program << " does not listen on " << port;
  }

  std::unique_ptr<test_support::TerminalProgram> caller(std::vector<std::string> args) {
    test_support::TerminalOptions o;
    o.args = std::move(args);
    o.args.insert(o.args.end(), {"127.0.0.1", std::to_string(port)});
    o.env = {"TERM=xterm"};
    return std::make_unique<test_support::TerminalProgram>("/usr/bin/telnet", o);
  }

  wall_test::WallBoard board;
  int port = 0;
  // Declared last and so destroyed first, before the board whose directory it works in.
  std::unique_ptr<test_support::ChildProcess> manager;
};

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";

TEST_P(StandaloneWall, TwoTelnetCallersAtOnceEachOnItsOwnNode) {
  startManager();
  // Jane's client tells her name; Bob's says nothing and he is asked.
  auto jane = caller({"-l", "Jane"});
  // Jane must have reached the question before Bob connects; that is what makes her node 1 and him
  // node 2.
  ASSERT_TRUE(jane->waitForText(kQuestion, Milliseconds(15000))) << jane->screen().text();
  auto bob = caller({});
  ASSERT_TRUE(bob->waitForText("Your name", Milliseconds(15000))) << bob->screen().text();
  ASSERT_TRUE(bob->sendKeys("Bob\r"));
  ASSERT_TRUE(bob->waitForText(kQuestion, Milliseconds(15000))) << bob->screen().text();
  // The bytes are two horizontal box lines (U+2500) in UTF-8, so the frame reached the terminal
  // converted from CP437.
  EXPECT_NE(jane->screenText(2).find("\xe2\x94\x80\xe2\x94\x80"), std::string::npos)
      << "the frame, as a caller sees it";

  // Both on the wall now: each on its node, named.
  EXPECT_EQ(dropName(board, 1), "Jane");
  EXPECT_EQ(dropName(board, 2), "Bob");

  // The keys of the two callers alternate, so both are writing a liner at the same time and their
  // saves may come close together.
  ASSERT_TRUE(jane->sendKeys("y"));
  ASSERT_TRUE(bob->sendKeys("y"));
  ASSERT_TRUE(jane->sendKeys("Jane was here\r"));
  ASSERT_TRUE(bob->sendKeys("Bob too\r"));
  // The prompt must be on the screen before the answer is sent.
  ASSERT_TRUE(jane->waitForText("Anonymous", Milliseconds(10000))) << jane->screen().text();
  ASSERT_TRUE(bob->waitForText("Anonymous", Milliseconds(10000))) << bob->screen().text();
  ASSERT_TRUE(jane->sendKeys("n"));
  ASSERT_TRUE(bob->sendKeys("n"));
  ASSERT_TRUE(jane->waitForText("Thanx For Using", Milliseconds(10000)));
  ASSERT_TRUE(bob->waitForText("Thanx For Using", Milliseconds(10000)));
  // Both calls have to end before the wall is read and before the next caller can be given node 1.
  jane->waitExit(Milliseconds(10000));
  bob->waitExit(Milliseconds(10000));

  std::vector<Liner> wall = board.wall();
  // Which liner was saved first depends on timing, so the entries are put in name order before the
  // comparison.
  std::sort(wall.begin(), wall.end(),
            [](const Liner& a, const Liner& b) { return a.name < b.name; });
  EXPECT_EQ(wall, (std::vector<Liner>{{"Bob   ", "Bob too", 1}, {"Jane  ", "Jane was here", 1}}));

  // A third call after them finds node 1 free again.
  auto again = caller({"-l", "Cy"});
  ASSERT_TRUE(again->waitForText(kQuestion, Milliseconds(15000))) << again->screen().text();
  // Cy's call is still at the question here, and node 1's drop file, which held Jane's name
  // before, now holds Cy's.
  EXPECT_EQ(dropName(board, 1), "Cy");
}

INSTANTIATE_TEST_SUITE_P(Managers, StandaloneWall,
                         testing::Values(Manager::kSystemd, Manager::kXinetd),
                         [](const testing::TestParamInfo<Manager>& param) {
                           // GoogleTest takes only letters, digits and underscores in these names.
                           return param.param == Manager::kSystemd ? "SystemdSocketActivate"
                                                                  : "Xinetd";
                         });

}  // namespace
