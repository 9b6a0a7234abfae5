// A host that cannot hand the caller's socket over runs the door in one of
// two ways: it listens on a port of its own that the door connects to
// (socket mode), or it starts the door on a cooked pty (stdio mode). It
// writes DOOR.SYS or DOOR32.SYS, the latter with -1 for the handle. The
// test plays that host.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/remote_line.h"

namespace remote_test {
namespace {

using wall_test::Liner;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// The host's DOOR32.SYS: a telnet caller, and no handle to give.
std::string door32Sys(std::string_view handle = "-1") {
  return crlfLines({"2", std::string(handle), "38400", "Stand-in Host 1.0", "1", "Jane Caller",
                    "jane", "20", "45", "1", "1"});
}

std::string doorSys() {
  std::vector<std::string> lines(52, "");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = "1";
  lines[4] = "38400";
  lines[9] = "Jane Caller";
  lines[10] = "Somewhere";
  lines[14] = "20";
  lines[15] = "4";
  lines[17] = "2700";
  lines[18] = "45";
  lines[19] = "GR";
  lines[20] = "25";
  lines[35] = "jane";
  return crlfLines(lines);
}

// A listening socket on a free port of 127.0.0.1.
struct HostPort {
  HostPort() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no port for the host");
    }
    port = ntohs(address.sin_port);
  }
  ~HostPort() { ::close(fd); }
  // The door's connection, or -1 when it did not come in time.
  int accept(Milliseconds timeout) const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int fd = -1;
  int port = 0;
};

class HostModes : public testing::Test {
 protected:
  void SetUp() override {
    board.writeControl("Bracketl=[\r\nBracketr=]\r\n");
    board.writeWall({{"Other ", "first liner", 3}});
    board.writeTallies({{"Other", 3}});
    std::filesystem::create_directory(board.dir / "node1");
  }

  std::string dropPath(std::string_view name) { return (board.dir / "node1" / name).string(); }

  // The caller adds a liner, says no to anonymity and is back with the host.
  void addLiner(CallerEnd& caller, Door& door, std::string_view liner) {
    ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(10000))) << door.errorOutput();
    ASSERT_TRUE(caller.send("Y"));
    ASSERT_TRUE(caller.pumpUntil([&] { return caller.rowOf(kQuestion) == 0; }, Milliseconds(5000)))
        << caller.screen().text();
    ASSERT_TRUE(caller.send(std::string(liner) + "\r"));
    ASSERT_TRUE(caller.waitForText("Anonymous", Milliseconds(5000))) << caller.screen().text();
    ASSERT_TRUE(caller.send("n"));
    ASSERT_TRUE(caller.waitForText("Thanx For Using", Milliseconds(5000)));
  }

  wall_test::WallBoard board;
};

TEST_F(HostModes, SocketModeTheDoorConnectsToTheHostsPort) {
  // Started directly, and through the sysop docs' wrapper script, which
  // execs the door so that the host's SIGHUP reaches it.
  for (const auto& [name, wrapped] : {std::pair{"DOOR32.SYS", false}, std::pair{"DOOR.SYS", false},
                                      std::pair{"DOOR32.SYS", true}}) {
    SCOPED_TRACE(std::string(name) + (wrapped ? " wrapped" : ""));
    SetUp();
    const std::string drop = name == std::string_view("DOOR32.SYS") ? door32Sys() : doorSys();
    board.dir.write("node1/" + std::string(name), drop);
    board.dir.write("door.sh", "#!/bin/sh\ncd " + board.dir.path().string() + " && exec " +
                                   test_support::builtProgram("src/app/korvali").string() +
                                   " --drop=\"$1\" --com1=tcp:127.0.0.1:\"$2\"\n");
    HostPort host;
    const std::string port = std::to_string(host.port);
    Door door(
        board,
        wrapped
            ? DoorOptions{.args = {(board.dir / "door.sh").string(), dropPath(name), port},
                          .program = "/bin/sh"}
            : DoorOptions{.args = {"--drop=" + dropPath(name), "--com1=tcp:127.0.0.1:" + port}});
    CallerEnd caller(host.accept(Milliseconds(10000)));
    ASSERT_TRUE(caller.open()) << door.errorOutput();
    addLiner(caller, door, std::string("socket mode ") + std::string(name));
    // The host's socket carries no telnet.
    EXPECT_EQ(caller.received().find('\xff'), std::string::npos);
    EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
    // A host that answers the closed line with SIGHUP while the door ends.
    ::kill(door.pid(), SIGHUP);
    EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0) << door.errorOutput();
    EXPECT_EQ(board.wall().back(), (Liner{"jane  ", "socket mode " + std::string(name), 1}));
  }
}

TEST_F(HostModes, StdioModeOnTheHostsCookedPty) {
  for (const std::string_view name : {"DOOR32.SYS", "DOOR.SYS"}) {
    SCOPED_TRACE(name);
    SetUp();
    board.dir.write("node1/" + std::string(name), name == "DOOR32.SYS" ? door32Sys() : doorSys());
    const auto [hostEnd, doorEnd] = openPty(PtyMode::kTerminal);
    Door door(board, DoorOptions{.descriptors = {{0, doorEnd}, {1, doorEnd}, {2, doorEnd}},
                                 .args = {"--drop=" + dropPath(name), "--com1=stdio"},
                                 .controllingTerminal = true});
    ::close(doorEnd);
    CallerEnd caller(hostEnd);
    addLiner(caller, door, std::string("stdio mode ") + std::string(name));
    EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0);
    EXPECT_EQ(board.wall().back(), (Liner{"jane  ", "stdio mode " + std::string(name), 1}));
  }
}

TEST_F(HostModes, MinusOneWithoutALineNamesLineTwo) {
  board.dir.write("node1/DOOR32.SYS", door32Sys());
  Door door(board, DoorOptions{.env = {"DOOR_COM1"}, .args = {"--drop=" + dropPath("DOOR32.SYS")}});
  EXPECT_EQ(door.wait(Milliseconds(10000)).code, 100);
  EXPECT_NE(door.errorOutput().find(dropPath("DOOR32.SYS") +
                                    " line 2 (comm or socket handle): \"-1\" names no descriptor"),
            std::string::npos)
      << door.errorOutput();
}

TEST_F(HostModes, HandleThatIsNotOpenNamesLineTwoAndTheReason) {
  board.dir.write("node1/DOOR32.SYS", door32Sys("7"));
  Door door(board, DoorOptions{.env = {"DOOR_COM1"}, .args = {"--drop=" + dropPath("DOOR32.SYS")}});
  EXPECT_EQ(door.wait(Milliseconds(10000)).code, 8906 % 256);
  EXPECT_NE(door.errorOutput().find(
                dropPath("DOOR32.SYS") +
                " line 2 (fd:7,telnet): descriptor 7 is not open: " + std::strerror(EBADF)),
            std::string::npos)
      << door.errorOutput();
}

TEST_F(HostModes, BridgeSocketOfCommTypeTwoIsPlainWhenTheSysopSaysSo) {
  // A bridge that took telnet off hands over its socket as comm type 2.
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    SetUp();
    board.dir.write("node1/DOOR32.SYS", door32Sys("3"));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::vector<std::string> args{"--drop=" + dropPath("DOOR32.SYS")};
    if (plain) args.push_back("--drop-line=plain");
    Door door(board, DoorOptions{.env = {"DOOR_COM1"}, .lineFd = pair[1], .args = args});
    CallerEnd caller(pair[0]);
    ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(10000))) << door.errorOutput();
    // IAC WILL ECHO: telnet's greeting, which a bridge's caller would see.
    EXPECT_EQ(caller.received().find("\xff\xfb\x01") != std::string::npos, !plain);
    ASSERT_TRUE(caller.send("n"));
    EXPECT_EQ(door.wait(Milliseconds(10000)).code, 0) << door.errorOutput();
  }
}

TEST_F(HostModes, UnknownDropLineWordEndsTheDoorBeforeAnything) {
  board.dir.write("node1/DOOR32.SYS", door32Sys("3"));
  const auto r =
      test_support::runProgram(test_support::builtProgram("src/app/korvali"),
                               {"--drop=" + dropPath("DOOR32.SYS"), "--drop-line=plain,telnt"},
                               {"PCEXPRESS", "DOOR_COM1"}, board.dir.path());
  EXPECT_EQ(r.status.code, 2);
  EXPECT_EQ(
      r.err,
      "korvali: drop line \"plain,telnt\": \"telnt\" is not telnet, plain, utf8, cp437 or auto\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace remote_test
