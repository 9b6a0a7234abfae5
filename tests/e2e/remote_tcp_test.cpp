// A caller over real TCP: the door listens for one caller (with and
// without telnet), or connects out to a caller that listens.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/remote_line.h"
#include "support/cp437.h"

namespace remote_test {
namespace {

using namespace std::string_view_literals;
using test_support::cp437ToUtf8;
using wall_test::Liner;
using wall_test::Tally;

// A year back, so a rewrite during the test moves the drop file's time far past the one-hour
// margin that expectDropWrittenBack allows.
const std::filesystem::file_time_type kLongAgo =
    std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);

// 79 columns: a corner, 77 line characters and a corner, turned into UTF-8 because the screen's
// text is compared as UTF-8.
std::string frameTop() {
  return cp437ToUtf8("\xda" + std::string(77, '\xc4') + "\xbf");
}
std::string frameBottom() {
  return cp437ToUtf8("\xc0" + std::string(77, '\xc4') + "\xd9");
}

class TcpCaller : public testing::Test {
 protected:
  // Runs once from gtest and again by hand at the start of each looped case, so it has to leave
  // the same board every time.
  void SetUp() override {
    prepareRemoteBoard(board);
    // A liner with a 0xFF in it, which telnet must double on the way out.
    board.writeWall({{"Other ", "first\xffliner", 3}});
    // This overload throws when the file is missing, so the drop file has to be in place before
    // its time is set back.
    std::filesystem::last_write_time(board.dir / "PCEDOOR.DA0", kLongAgo);
  }

  // The door listening on a free port, and the caller connected to it.
  std::unique_ptr<CallerEnd> callIn(const std::string& suffix, TelnetClient telnet) {
    auto call = callListeningDoor(board, suffix);
    // Kept in the fixture before the descriptor is checked, so that the failure message below can
    // still read the door's stderr.
    door = std::move(call.door);
    if (call.fd >= 0) return std::make_unique<CallerEnd>(call.fd, telnet);
    ADD_FAILURE() << "no connection to the door: " << door->errorOutput();
    // ADD_FAILURE does not stop the test, so callers have to check for null before they use the
    // result.
    return nullptr;
  }

  void expectDropWrittenBack() {
    EXPECT_EQ(board.dir.read("PCEDOOR.DA0").size(), 742u);
    // The time is what proves a rewrite: a file the door left alone would still carry kLongAgo.
    EXPECT_GT(std::filesystem::last_write_time(board.dir / "PCEDOOR.DA0"),
              kLongAgo + std::chrono::hours(1));
  }

  wall_test::WallBoard board;
  // Declared after the board and so destroyed before it; the door never outlives the board it was
  // started on.
  std::unique_ptr<Door> door;
};

TEST_F(TcpCaller, ListeningDoorShowsTheWallAndTakesALiner) {
  struct Case {
    const char* suffix;
    TelnetClient telnet;
    std::string_view typed;  // the liner as the caller's client sends it
  };
  // The sv suffix keeps the closing NUL: the telnet liner is 11 bytes (4 + 2 + 3 + CR NUL), where
  // a plain C string would stop at 10.
  for (const Case c : {Case{"", TelnetClient::kOff, "over\xfftcp\r"sv},
                       // A telnet client doubles 0xFF and ends the line with CR NUL.
                       Case{",telnet", TelnetClient::kOn, "over\xff\xfftcp\r\0"sv}}) {
    SCOPED_TRACE(c.suffix);
    // A fresh board for each case; otherwise the second would find the first one's liner and tally
    // already there.
    SetUp();
    auto caller = callIn(c.suffix, c.telnet);
    ASSERT_TRUE(caller);
    if (c.telnet == TelnetClient::kOn) {
      // TCP may deliver the two three-byte commands in pieces, so wait for all six bytes.
      // Comparing them at offset 0 also shows that the door negotiates before it draws anything.
      ASSERT_TRUE(
          caller->pumpUntil([&] { return caller->received().size() >= 6; }, Milliseconds(10000)));
      EXPECT_EQ(caller->received().substr(0, 6), "\xff\xfb\x01\xff\xfb\x03");  // WILL ECHO, SGA
      ASSERT_TRUE(caller->send("\xff\xfd\x01\xff\xfd\x03"));                   // DO ECHO, SGA
    }
    ASSERT_TRUE(caller->waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
        << door->errorOutput() << caller->screen().text();
    // The question is found before its row is complete: the closing bracket and the lower frame
    // come after it and may still be on their way.
    caller->pump(Milliseconds(100));  // the rest of the wall

    const auto& screen = caller->screen();
    EXPECT_EQ(screen.screenText(2), frameTop());
    // The banner sits inside the upper frame.
    const std::string side = cp437ToUtf8("\xb3");
    EXPECT_TRUE(screen.screenText(3).starts_with(side) && screen.screenText(3).ends_with(side));
    // The length is in bytes: 77 single-byte characters plus two sides of three UTF-8 bytes each,
    // 83 in all.
    EXPECT_EQ(screen.screenText(3).size(), 77 + 2 * side.size()) << screen.screenText(3);
    EXPECT_EQ(screen.screenText(4), frameBottom());
    // The liner's 11 characters and 50 fill characters make a field of 61; a 0xFF left doubled
    // would make it 62.
    EXPECT_EQ(screen.screenText(6),
              cp437ToUtf8("[Other  \xed first\xffliner" + std::string(50, '\xfa') + "][oooo3]"));
    EXPECT_EQ(screen.screenText(18), "        Most Fanatic Writer : [Other] With [3] Times!");
    EXPECT_EQ(screen.screenText(20), frameTop());
    EXPECT_EQ(screen.screenText(21), cp437ToUtf8("\xb3       [Do You Want To Add A Liner? [y/N] :" +
                                                 std::string(26, ' ') + "]       \xb3"));
    EXPECT_EQ(screen.screenText(22), frameBottom());
    // The row up to and including the colon takes 44 columns, so column 45 is the first blank
    // after it, where the answer is typed.
    EXPECT_EQ(screen.cursor(), (test_support::CursorPosition{21, 45}));
    const std::string wallBytes = "first\xffliner";
    // received() holds the bytes as they came over the line, with 0xFF doubled under telnet;
    // data() holds them with telnet undone, so the check after this one is the same for both
    // cases.
    if (c.telnet == TelnetClient::kOn) {
      EXPECT_NE(caller->received().find("first\xff\xffliner"), std::string::npos);
    }
    EXPECT_NE(caller->data().find(wallBytes), std::string::npos);

    ASSERT_TRUE(caller->send("Y"));
    ASSERT_TRUE(caller->send(c.typed));
    ASSERT_TRUE(caller->waitForText("Anonymous", Milliseconds(5000))) << caller->screen().text();
    ASSERT_TRUE(caller->send("n"));
    ASSERT_TRUE(caller->waitForText("Thanx For Using", Milliseconds(5000)));
    // Reading on until the door closes the connection makes sure data() has the goodbye line with
    // its CR LF before it is searched.
    EXPECT_TRUE(caller->waitForClose(Milliseconds(10000)));
    const auto status = door->wait(Milliseconds(10000));
    EXPECT_EQ(status.code, 0) << door->errorOutput();
    EXPECT_NE(
        caller->data().find(" Thanx For Using Just Another Neon Cartograph Quality Product!\r\n"),
        std::string::npos);
    // Both cases store the same bytes: one 0xFF, and nothing of the line end, neither CR nor
    // telnet's NUL.
    EXPECT_EQ(board.wall(),
              (std::vector<Liner>{{"Other ", "first\xffliner", 3}, {"Bobby ", "over\xfftcp", 1}}));
    EXPECT_EQ(board.tallies(), (std::vector<Tally>{{"Other", 3}, {"Bobby", 1}}));
    expectDropWrittenBack();
  }
}

TEST_F(TcpCaller, CallerWhoClosesTheConnectionEndsTheDoor) {
  const std::string wallBefore = board.wallBytes();
  auto caller = callIn(",telnet", TelnetClient::kOn);
  ASSERT_TRUE(caller);
  ASSERT_TRUE(caller->waitForText("Do You Want To Add A Liner?", Milliseconds(10000)));
  // Y opens the input field and "half" stays without Enter, so the call is lost in the middle of a
  // liner, which must not reach the wall.
  ASSERT_TRUE(caller->send("Yhalf"));
  ASSERT_TRUE(caller->waitForText("half", Milliseconds(5000)));
  const auto hungUp = std::chrono::steady_clock::now();
  caller->hangUp();
  ASSERT_TRUE(door->endedWithin(Milliseconds(5000)));
  // One second is the real limit; the five above only let a slow door fail here with a measured
  // time.
  EXPECT_LT(std::chrono::steady_clock::now() - hungUp, std::chrono::seconds(1));
  EXPECT_EQ(door->wait(Milliseconds(1000)).code, 99) << door->errorOutput();
  EXPECT_EQ(board.wallBytes(), wallBefore);
  // Even a lost call writes the drop file back, though the wall stays as it was.
  expectDropWrittenBack();
}

TEST_F(TcpCaller, DoorConnectsToTheCaller) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // The port stays 0, so the kernel picks a free one at bind and getsockname reads it back. The
  // socket must be listening before the door starts, as the door is the side that connects.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string wallBefore = board.wallBytes();

  door = std::make_unique<Door>(
      board,
      DoorOptions{.env = {"DOOR_COM1=tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))}});
  // A bounded wait first: accept alone would block forever if the door never connected.
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << door->errorOutput();
  CallerEnd caller(::accept(listener, nullptr, nullptr));
  ::close(listener);
  ASSERT_TRUE(caller.open());
  ASSERT_TRUE(caller.waitForText("Do You Want To Add A Liner?", Milliseconds(10000)));
  ASSERT_TRUE(caller.send("n"));
  ASSERT_TRUE(caller.waitForText("Thanx For Using", Milliseconds(5000)));
  EXPECT_TRUE(caller.waitForClose(Milliseconds(10000)));
  EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
  EXPECT_EQ(board.wallBytes(), wallBefore);
  expectDropWrittenBack();
}

// TCP_NODELAY of every connected TCP socket the door holds, read from the
// door's own descriptors (pidfd_getfd gives us a copy of each).
std::vector<int> noDelayOfDoorsConnections(int pid) {
  std::vector<int> found;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // An empty list comes back on failure, which the caller's comparison with {1} reports as a
  // mismatch.
  if (pidfd < 0) return found;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    // A descriptor may be closed between the listing and this read; the error overload then gives
    // an empty path, which is skipped, instead of throwing.
    std::error_code error;
    if (!std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) {
      continue;
    }
    const int number = std::stoi(entry.path().filename().string());
    // The copy refers to the same open socket, so its options are the door's own, and closing the
    // copy leaves the door's descriptor open.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, number, 0));
    if (fd < 0) continue;
    int protocol = 0;
    socklen_t length = sizeof protocol;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    // Unix sockets drop out by protocol, and a listening socket by getpeername, which fails
    // without a peer.
    if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 &&
        protocol == IPPROTO_TCP &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
      // Stays -1 if the option cannot be read, so a failed read never passes for on or off.
      int on = -1;
      length = sizeof on;
      ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length);
      found.push_back(on);
    }
    ::close(fd);
  }
  ::close(pidfd);
  return found;
}

TEST_F(TcpCaller, EveryTcpLineSendsWithoutDelay) {
  enum class How { kHandedOver, kConnecting, kListening };
  for (const How how : {How::kHandedOver, How::kConnecting, How::kListening}) {
    SCOPED_TRACE(static_cast<int>(how));
    SetUp();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    std::unique_ptr<CallerEnd> caller;
    // callIn arranges its own port, so this listener is not needed here.
    if (how == How::kListening) {
      ::close(listener);
      caller = callIn("", TelnetClient::kOff);
    } else if (how == How::kConnecting) {
      door = std::make_unique<Door>(board, DoorOptions{.env = {"DOOR_COM1=tcp:127.0.0.1:" + port}});
      pollfd p{listener, POLLIN, 0};
      ASSERT_EQ(::poll(&p, 1, 10000), 1) << door->errorOutput();
      caller = std::make_unique<CallerEnd>(::accept(listener, nullptr, nullptr));
      ::close(listener);
    } else {
      // The board accepted the caller and hands the socket over as it is.
      const int callerSide = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // The kernel completes the connection into the listen queue, so connect returns before
      // accept4 is called and one thread can play both sides.
      ASSERT_EQ(::connect(callerSide, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      const int boardSide = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ::close(listener);
      door = std::make_unique<Door>(board,
                                    DoorOptions{.env = {"DOOR_COM1=fd:3"}, .lineFd = boardSide});
      caller = std::make_unique<CallerEnd>(callerSide);
    }
    ASSERT_TRUE(caller && caller->open());
    ASSERT_TRUE(caller->waitForText("Do You Want To Add A Liner?", Milliseconds(10000)))
        << door->errorOutput();
    // Exactly one connected TCP socket, with the option on. It has to be read while the door waits
    // at its question, since its descriptors are gone once it exits.
    EXPECT_EQ(noDelayOfDoorsConnections(door->pid()), std::vector<int>{1});
    ASSERT_TRUE(caller->send("n"));
    EXPECT_EQ(door->wait(Milliseconds(10000)).code, 0) << door->errorOutput();
  }
}

}  // namespace
}  // namespace remote_test
