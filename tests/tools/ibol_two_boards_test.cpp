// Two boards on this machine as two FTN nodes on localhost, the shared
// wall's area linked between them: each board has its own wall, its own
// tosser settings (crashmail) and its own mailer (binkd). A liner typed
// into the door on one board reaches the wall of the other as its callers
// see it, through export, the tosser's scan, one mailer session, the
// other's toss and import.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/wall_board.h"
#include "support/process.h"

namespace {

using test_support::Milliseconds;
using test_support::ProgramResult;
using test_support::runProgram;
using wall_test::Liner;
using wall_test::WallBoard;

const std::filesystem::path kCrashmail = "/usr/bin/crashmail";
const std::filesystem::path kBinkd = "/usr/sbin/binkd";

// A port nothing listens on now, from the kernel.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One board: its wall directory, and under it ftn/ with the echo area, the
// inbound, the outbound and the two programs' settings.
struct FtnBoard {
  FtnBoard(std::string boardName, std::string nodeAddress)
      : name(std::move(boardName)), address(std::move(nodeAddress)), port(freePort()) {}

  std::filesystem::path ftn() const { return wall.dir / "ftn"; }

  void link(const FtnBoard& peer, std::string_view twits) const {
    for (const char* dir : {"area", "in", "secin", "out", "tmp", "bad", "net"}) {
      std::filesystem::create_directories(ftn() / dir);
    }
    const std::string f = ftn().string();
    writeFile(ftn() / "crashmail.prefs", "SYSOP \"Sysop of " + name +
                                             "\"\n"
                                             "LOGFILE \"" +
                                             f +
                                             "/crashmail.log\"\nLOGLEVEL 3\n"
                                             "DUPEFILE \"" +
                                             f +
                                             "/dupes\" 200\nDUPEMODE KILL\n"
                                             "INBOUND \"" +
                                             f + "/secin\"\nOUTBOUND \"" + f +
                                             "/out\"\n"
                                             "TEMPDIR \"" +
                                             f + "/tmp\"\nCREATEPKTDIR \"" + f +
                                             "/tmp\"\n"
                                             "PACKETDIR \"" +
                                             f + "/out\"\nSTATSFILE \"" + f +
                                             "/stats\"\n"
                                             "AKA " +
                                             address +
                                             "\nDOMAIN \"fsxnet\"\n"
                                             "NODE " +
                                             peer.address +
                                             " \"\" \"\"\n"
                                             "MSG_HIGHWATER\n"
                                             "NETMAIL \"NETMAIL\" " +
                                             address + " MSG \"" + f +
                                             "/net\"\n"
                                             "AREA \"BAD\" " +
                                             address + " MSG \"" + f +
                                             "/bad\"\n"
                                             "AREA \"FSX_DAT\" " +
                                             address + " MSG \"" + f +
                                             "/area\"\n"
                                             "EXPORT " +
                                             peer.address + "\n");
    // One session at a time, nothing retried later: the test calls when
    // there is mail.
    writeFile(ftn() / "binkd.cfg",
              "domain fsxnet " + f + "/out 21\naddress " + address +
                  "@fsxnet\n"
                  "sysname \"" +
                  name +
                  "\"\nsysop \"Sysop\"\nlocation \"here\"\n"
                  "nodeinfo 115200,TCP,BINKP\n"
                  "iport " +
                  std::to_string(port) +
                  "\nbindaddr 127.0.0.1\n"
                  "inbound " +
                  f + "/secin\ninbound-nonsecure " + f +
                  "/in\n"
                  "temp-inbound " +
                  f + "/tmp\nlog " + f +
                  "/binkd.log\nloglevel 4\nconlog 0\n"
                  "timeout 10\ntry 1\n"
                  "pid-file " +
                  f +
                  "/binkd.pid\n"
                  "node " +
                  peer.address + "@fsxnet 127.0.0.1:" + std::to_string(peer.port) + " wallpass\n");
    wall.writeControl("");
    wall.dir.write("IBOL.CFG", "Area=ftn/area\r\nBoard=" + name + "\r\nAddress=" + address +
                                   "\r\nTwits=twits.txt\r\n");
    wall.dir.write("twits.txt", twits);
  }

  ProgramResult crashmail(std::string_view command) const {
    return runProgram(kCrashmail,
                      {"SETTINGS", (ftn() / "crashmail.prefs").string(), std::string(command)}, {},
                      ftn(), {}, Milliseconds(20000));
  }
  ProgramResult wallTool(std::vector<std::string> args) const {
    args.insert(args.begin(), "--dir=" + wall.dir.path().string());
    return runProgram(test_support::builtProgram("tools/korvali-wall/korvali-wall"), args, {}, {},
                      {}, Milliseconds(20000));
  }
  // A caller's visit through the door: what the caller was shown.
  std::string visit(std::string_view caller, std::string_view keys) const {
    wall.writeDrop(caller);
    return wall.run(keys).out;
  }
  // After a scene of its callers: export, then the tosser's scan.
  void send() const {
    const auto exported = wallTool({"ibol", "export"});
    ASSERT_EQ(exported.status.code, 0) << exported.err;
    const auto scanned = crashmail("SCAN");
    ASSERT_EQ(scanned.status.code, 0) << scanned.out << scanned.err;
  }
  // After a mailer session: the tosser's toss, then import.
  std::string receive() const {
    const auto tossed = crashmail("TOSS");
    EXPECT_EQ(tossed.status.code, 0) << tossed.out << tossed.err;
    const auto imported = wallTool({"ibol", "import"});
    EXPECT_EQ(imported.status.code, 0) << imported.err;
    return imported.out;
  }

  std::string name;
  std::string address;
  int port;
  WallBoard wall;
};

// One binkp session: b answers, a calls once with what it has queued and
// takes what b has for it.
void session(const FtnBoard& a, const FtnBoard& b) {
  test_support::SpawnOptions options;
  options.args = {"-s", "-q", (b.ftn() / "binkd.cfg").string()};
  options.cwd = b.ftn();
  test_support::ChildProcess server(kBinkd, options);
  for (int i = 0; i < 500 && !accepts(b.port); ++i) ::usleep(10'000);
  ASSERT_TRUE(accepts(b.port)) << "binkd on " << b.port << " does not answer";
  const auto poll = runProgram(kBinkd, {"-p", "-q", (a.ftn() / "binkd.cfg").string()}, {}, a.ftn(),
                               {}, Milliseconds(20000));
  ASSERT_EQ(poll.status.code, 0) << poll.out << poll.err;
  server.kill();
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(TwoBoards, LinersCrossTheNetworkOnceAndTwitsStayOut) {
  if (!std::filesystem::exists(kCrashmail) || !std::filesystem::exists(kBinkd)) {
    GTEST_SKIP() << "crashmail and binkd are not installed (scripts/install-deps.sh --tests)";
  }
  FtnBoard a("Board Alpha", "21:1/100");
  FtnBoard b("Board Beta", "21:1/200");
  ASSERT_NE(a.port, 0);
  ASSERT_NE(b.port, 0);
  a.link(b, "Trolly McTroll\n");
  b.link(a, "");

  a.visit("Alice", "Y|12hello from Alpha\r\r");
  b.visit("Bob", "Yhi back from Beta\r\r");
  b.visit("Trolly McTroll", "Ybuy my warez\r\r");
  a.send();
  b.send();
  session(a, b);
  EXPECT_NE(b.receive().find("imported 1 liner of 1 post"), std::string::npos);
  EXPECT_NE(
      a.receive().find("imported 1 liner of 2 posts from other boards; 1 twit's post left out"),
      std::string::npos);

  // As the callers of each board see their wall.
  const std::string onB = b.visit("Carl", "N");
  EXPECT_EQ(count(onB, "hello from Alpha"), 1u) << onB;
  EXPECT_NE(onB.find("Alice"), std::string::npos);
  const std::string onA = a.visit("Dora", "N");
  EXPECT_EQ(count(onA, "hi back from Beta"), 1u) << onA;
  EXPECT_EQ(onA.find("buy my warez"), std::string::npos) << onA;
  EXPECT_EQ(b.wall.wall()[2], (Liner{"Alice ", "|12hello from Alpha", 0}));
  EXPECT_NE(b.wallTool({"list"}).out.find("from Board Alpha, "), std::string::npos);

  // Another round with nothing new on either side: nothing goes out again,
  // nothing comes back.
  a.send();
  b.send();
  session(a, b);
  EXPECT_NE(b.receive().find("imported 0 liners"), std::string::npos);
  EXPECT_NE(a.receive().find("imported 0 liners"), std::string::npos);
  EXPECT_EQ(a.wall.wall().size(), 2u);
  EXPECT_EQ(b.wall.wall().size(), 3u);
  EXPECT_EQ(count(b.visit("Carl", "N"), "hello from Alpha"), 1u);
}

}  // namespace
