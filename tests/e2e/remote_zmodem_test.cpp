// The sysop sends files to a caller whose terminal program is rz: Alt+Z,
// a typed name, Enter. Over a pty line, over TCP with telnet (through the
// relay, which starts rz when the door asks for it), and with rz -e.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "e2e/remote_line.h"
#include "support/cp437.h"

namespace remote_test {
namespace {

namespace fs = std::filesystem;
using test_support::cp437ToUtf8;

constexpr Milliseconds kWait(20000);
constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
constexpr std::string_view kPrompt = "Enter Path & Name On File To Zend";
constexpr std::string_view kAltZ = "\x1bz";

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// pty: rz on the door's pty line; telnet: TCP with telnet through the relay;
// relay: the door's pty line into the relay, which runs rz on a pty of its
// own; tcp: a plain TCP line (the door listening) into the relay.
enum class Line { kPty, kTelnet, kRelay, kTcp };

// A remote call with a sysop's terminal; the caller's side is rz, started
// when the transfer begins.
class ZmodemCall {
 public:
  explicit ZmodemCall(Line line, std::vector<std::string> rzArgs = {},
                      std::vector<std::string> relayArgs = {},
                      const test_support::Environment& doorEnv = {}) {
    prepareRemoteBoard(board);
    fs::create_directories(outbox());
    fs::create_directories(inbox());
    auto [sysopEnd, doorConsole] = openPty(PtyMode::kTerminal);
    sysop = std::make_unique<CallerEnd>(sysopEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
    DoorOptions options;
    options.descriptors = {{0, doorConsole}, {1, doorConsole}};
    options.controllingTerminal = true;
    options.env = {"TERM=xterm"};
    options.env.insert(options.env.end(), doorEnv.begin(), doorEnv.end());
    rzArgs.insert(rzArgs.begin(), "-y");
    const fs::path rz = "/usr/bin/rz";
    if (line == Line::kPty) {
      auto [master, slave] = openPty(PtyMode::kRaw);
      options.env.push_back("DOOR_COM1=fd:3");
      options.lineFd = master;
      callerSlave_ = slave;
      rzArgs_ = rzArgs;
    } else {
      test_support::SpawnOptions relay;
      if (line == Line::kTelnet || line == Line::kTcp) {
        const int port = freeTcpPort();
        const bool telnet = line == Line::kTelnet;
        options.env.push_back("DOOR_COM1=listen:127.0.0.1:" + std::to_string(port) +
                              (telnet ? ",telnet" : ""));
        relay.args = {"--connect=127.0.0.1:" + std::to_string(port)};
        if (telnet) relay.args.push_back("--telnet");
      } else {
        auto [master, slave] = openPty(PtyMode::kRaw);
        options.env.push_back("DOOR_COM1=fd:3");
        options.lineFd = master;
        relay.args = {"--fd=3"};
        relay.descriptors = {{3, slave}};
        relaySlave_ = slave;
      }
      relay.args.push_back("--wait-for=rz\\r");
      relay.args.insert(relay.args.end(), relayArgs.begin(), relayArgs.end());
      relay.args.push_back("--");
      relay.args.push_back(rz.string());
      relay.args.insert(relay.args.end(), rzArgs.begin(), rzArgs.end());
      relay.cwd = inbox();
      relay.descriptors.push_back({2, logFile()});
      door_ = std::make_unique<Door>(board, options);
      receiver_ = std::make_unique<test_support::ChildProcess>(
          test_support::builtProgram("tools/zmodem-relay/zmodem-relay"), relay);
      if (relaySlave_ >= 0) ::close(relaySlave_);
      relaySlave_ = -1;
    }
    if (!door_) door_ = std::make_unique<Door>(board, options);
    ::close(doorConsole);
  }
  ~ZmodemCall() {
    if (callerSlave_ >= 0) ::close(callerSlave_);
  }

  fs::path outbox() const { return board.dir / "out"; }
  fs::path inbox() const { return board.dir / "in"; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(outbox() / name, std::ios::binary) << bytes;
  }

  bool waitForQuestion() { return sysop->waitForText(kQuestion, kWait); }

  // Alt+Z, the name, Enter; on a pty line rz starts now.
  bool send(std::string_view name) {
    if (!sysop->send(kAltZ) || !sysop->waitForText(kPrompt, kWait)) return false;
    if (!sysop->send(std::string(name) + "\r")) return false;
    if (callerSlave_ >= 0) {
      test_support::SpawnOptions rz;
      rz.args = rzArgs_;
      rz.cwd = inbox();
      rz.descriptors = {{0, callerSlave_}, {1, callerSlave_}, {2, logFile()}};
      rz.controllingTerminal = true;
      receiver_ = std::make_unique<test_support::ChildProcess>("/usr/bin/rz", rz);
      ::close(callerSlave_);
      callerSlave_ = -1;
    }
    return true;
  }

  // rz's end; the sysop's screen is kept up to date meanwhile.
  test_support::ExitStatus waitForReceiver(Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!receiver_->poll() && std::chrono::steady_clock::now() < deadline) {
      sysop->pump(Milliseconds(50));
    }
    return receiver_->wait(Milliseconds(1000));
  }
  std::string rzSaid() const { return readFile(board.dir / "rz.log"); }

  // Rows 3 to 11, the window's, below the two rows the prompt itself uses,
  // and row 12, which the window must leave alone.
  std::vector<std::string> topRows() const {
    std::vector<std::string> rows;
    for (int row = 3; row <= 12; ++row) rows.push_back(sysop->screen().screenText(row));
    return rows;
  }

  wall_test::WallBoard board;
  std::unique_ptr<CallerEnd> sysop;

  bool doorEnded(Milliseconds timeout) { return door_->endedWithin(timeout); }

 private:
  int logFile() {
    if (log_ < 0) {
      log_ = ::open((board.dir / "rz.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    return log_;
  }

  std::unique_ptr<Door> door_;
  std::unique_ptr<test_support::ChildProcess> receiver_;
  int callerSlave_ = -1;
  int relaySlave_ = -1;
  std::vector<std::string> rzArgs_;
  int log_ = -1;
};

struct Batch {
  const char* mask;                                        // under out/, or absolute
  std::vector<std::pair<std::string, std::size_t>> files;  // written to out/
  std::vector<std::string> expected;                       // arriving in in/
};

void sendAndCompare(Line line, std::vector<std::string> rzArgs, const Batch& batch) {
  ZmodemCall call(line, rzArgs);
  unsigned seed = 1;
  for (const auto& [name, size] : batch.files) call.write(name, randomBytes(size, seed++));
  ASSERT_TRUE(call.waitForQuestion());
  const std::vector<std::string> before = call.topRows();
  ASSERT_TRUE(call.send((call.outbox() / batch.mask).string()));
  EXPECT_EQ(call.waitForReceiver(Milliseconds(120000)).code, 0) << call.rzSaid();
  for (const std::string& name : batch.expected) {
    EXPECT_TRUE(readFile(call.inbox() / name) == readFile(call.outbox() / name)) << name;
  }
  for (const auto& entry : fs::directory_iterator(call.inbox())) {
    EXPECT_NE(
        std::find(batch.expected.begin(), batch.expected.end(), entry.path().filename().string()),
        batch.expected.end())
        << entry.path();
  }
  // The window has closed and the rows under it are back.
  EXPECT_TRUE(call.sysop->pumpUntil([&] { return call.topRows() == before; }, Milliseconds(5000)));
}

TEST(ZmodemCall, OverAPtyEveryKindOfFileArrivesIdentical) {
  sendAndCompare(Line::kPty, {}, {"one.bin", {{"one.bin", 70000}}, {"one.bin"}});
  sendAndCompare(Line::kPty, {},
                 {"*.zip", {{"a.zip", 1024}, {"b.zip", 0}, {"c.txt", 9}}, {"a.zip", "b.zip"}});
  sendAndCompare(Line::kPty, {}, {"big.bin", {{"big.bin", 20 * 1024 * 1024}}, {"big.bin"}});
}

TEST(ZmodemCall, OverTelnetEveryByteValueArrivesIdentical) {
  sendAndCompare(Line::kTelnet, {},
                 {"*.bin", {{"a.bin", 300000}, {"e.bin", 0}}, {"a.bin", "e.bin"}});
}

TEST(ZmodemCall, ReceiverThatWantsControlBytesEscapedGetsEveryFile) {
  sendAndCompare(Line::kPty, {"-e"}, {"x.bin", {{"x.bin", 200000}}, {"x.bin"}});
}

// rz -e asks for control bytes escaped; "*" then 0x01 makes the sender cut
// the block short, and the blocks that follow start off the 1024-byte grid
// up to the end of the file, which nothing may pass.
TEST(ZmodemCall, ToAReceiverThatEscapesControlsAFileArrivesNoLongerThanSent) {
  ZmodemCall call(Line::kPty, {"-e"});
  std::string bytes = randomBytes(8000, 8);
  bytes.replace(100, 2, "*\x01");
  call.write("cut.bin", bytes);
  ASSERT_TRUE(call.waitForQuestion());
  ASSERT_TRUE(call.send((call.outbox() / "cut.bin").string()));
  EXPECT_EQ(call.waitForReceiver(Milliseconds(60000)).code, 0) << call.rzSaid();
  EXPECT_TRUE(call.sysop->waitForText("Done", kWait));
  const std::string got = readFile(call.inbox() / "cut.bin");
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST(ZmodemCall, EscOnTheSysopsKeyboardCancelsAndRzSaysSo) {
  ZmodemCall call(Line::kPty);
  call.write("big.bin", randomBytes(50 * 1024 * 1024, 3));
  ASSERT_TRUE(call.waitForQuestion());
  const std::vector<std::string> before = call.topRows();
  ASSERT_TRUE(call.send((call.outbox() / "big.bin").string()));
  ASSERT_TRUE(call.sysop->waitForText("Zmodem", kWait));
  call.sysop->pump(Milliseconds(300));
  // Nine rows under the prompt, each line on a row of its own.
  const auto& screen = call.sysop->screen();
  EXPECT_EQ(screen.screenText(3), cp437ToUtf8(" " + std::string(67, '\xc4') + "[\x13 Zmodem]-"));
  EXPECT_EQ(screen.screenText(4).substr(0, 11), " FileName-:");
  EXPECT_EQ(screen.screenText(11), cp437ToUtf8(" \xc0" + std::string(76, '\xc4') + "\xd9"));
  EXPECT_EQ(screen.screenText(12), before[9]);
  EXPECT_NE(screen.screenText(4).find("Esc cancels"), std::string::npos) << screen.screenText(4);
  ASSERT_TRUE(call.sysop->send("\x1b"));
  // The window says how the run ended before it closes.
  EXPECT_TRUE(call.sysop->waitForText("Cancelled", kWait));
  EXPECT_NE(call.waitForReceiver(kWait).code, 0);
  const std::string said = call.rzSaid();
  EXPECT_TRUE(said.find("removed") != std::string::npos || said.find("ZCAN") != std::string::npos)
      << said;
  EXPECT_TRUE(call.sysop->pumpUntil([&] { return call.topRows() == before; }, Milliseconds(5000)))
      << call.sysop->screen().text();
}

// The CRC-16 of a hex header's type and data.
std::uint16_t crc16(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ static_cast<std::uint8_t>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

std::string hexHeader(std::uint8_t type, std::uint32_t p) {
  const std::string body = {static_cast<char>(type), static_cast<char>(p & 0xFF),
                            static_cast<char>(p >> 8 & 0xFF), static_cast<char>(p >> 16 & 0xFF),
                            static_cast<char>(p >> 24)};
  char text[32];
  std::snprintf(text, sizeof text,
                "**\x18"
                "B%02x%02x%02x%02x%02x%04x\r\x8a\x11",
                type, static_cast<unsigned>(p & 0xFF), static_cast<unsigned>(p >> 8 & 0xFF),
                static_cast<unsigned>(p >> 16 & 0xFF), static_cast<unsigned>(p >> 24), crc16(body));
  return text;
}

// A Zmodem receiver of the test's own on a TCP line.
class TcpReceiver {
 public:
  explicit TcpReceiver(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    for (int attempt = 0; attempt < 250 && fd_ < 0; ++attempt) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
        std::this_thread::sleep_for(Milliseconds(20));
      }
    }
  }
  ~TcpReceiver() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Reads until the stream since the last call holds the bytes; how many
  // came before them, or -1 on a time-out.
  long readUntil(std::string_view bytes, Milliseconds timeout, CallerEnd& sysop) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    long before = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::size_t at = seen_.find(bytes);
      if (at != std::string::npos) {
        before += static_cast<long>(at);
        seen_.erase(0, at + bytes.size());
        return before;
      }
      // Keep enough for a match that spans two reads.
      if (seen_.size() > bytes.size()) {
        before += static_cast<long>(seen_.size() - bytes.size());
        seen_.erase(0, seen_.size() - bytes.size());
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buffer[65536];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return -1;
        seen_.append(buffer, static_cast<std::size_t>(n));
      }
      sysop.pump(Milliseconds(0));
    }
    return -1;
  }
  // Reads all that comes for a while, then nothing for a while, as rz
  // does when its disk or its terminal holds it up; how many came.
  std::size_t readThenStall(Milliseconds reading, Milliseconds stalled, CallerEnd& sysop) {
    const auto end = std::chrono::steady_clock::now() + reading;
    std::size_t total = 0;
    while (std::chrono::steady_clock::now() < end) {
      char buffer[65536];
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) total += static_cast<std::size_t>(n);
    }
    sysop.pump(stalled);
    seen_.clear();
    return total;
  }
  // What the receiver's own kernel holds for it, not yet read.
  long unread() const {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }

 private:
  int fd_ = -1;
  std::string seen_;
};

// What a receiver reads after it asked to go back, before the sender's
// answer comes, is what its own kernel held and what was queued below the
// sender. On a TCP line the sender's part must stay within a window, or a
// receiver hunts through more of the old data than it will take (rz gives
// up after about 40 KB); a socket's send buffer grows to far more.
TEST(ZmodemCall, OnATcpLineAZrposIsHonouredWithinOneWindow) {
  constexpr long kWindow = 32 * 1024;
  wall_test::WallBoard board;
  prepareRemoteBoard(board);
  fs::create_directories(board.dir / "out");
  std::ofstream(board.dir / "out" / "big.bin", std::ios::binary) << randomBytes(8 << 20, 9);
  auto [sysopEnd, doorConsole] = openPty(PtyMode::kTerminal);
  CallerEnd sysop(sysopEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
  const int port = freeTcpPort();
  DoorOptions options;
  options.descriptors = {{0, doorConsole}, {1, doorConsole}};
  options.controllingTerminal = true;
  options.env = {"TERM=xterm", "DOOR_COM1=listen:127.0.0.1:" + std::to_string(port)};
  Door door(board, options);
  ::close(doorConsole);
  TcpReceiver rx(port);
  ASSERT_TRUE(rx.connected());
  ASSERT_TRUE(sysop.waitForText(kQuestion, kWait));
  ASSERT_TRUE(sysop.send(kAltZ) && sysop.waitForText(kPrompt, kWait));
  ASSERT_TRUE(sysop.send((board.dir / "out" / "big.bin").string() + "\r"));
  ASSERT_GE(rx.readUntil("rz\r", kWait, sysop), 0);
  ASSERT_GE(rx.readUntil("\r\x8a\x11", kWait, sysop), 0);  // ZRQINIT
  rx.send(hexHeader(1, 0x23000000));                       // ZRINIT: CRC-32, full duplex
  ASSERT_GE(rx.readUntil("\x18k", kWait, sysop), 0);       // ZFILE's subpacket
  rx.send(hexHeader(9, 0));                                // ZRPOS 0
  ASSERT_GT(rx.readThenStall(Milliseconds(300), Milliseconds(300), sysop), 100000u);
  rx.send(hexHeader(9, 0x2000));
  const long ownKernel = rx.unread();
  // ZDATA at 0x2000: "*", ZDLE, "C", type 10, position (no byte escaped).
  const long behind = rx.readUntil(std::string("*\x18"
                                               "C\x0a\x00\x20\x00\x00",
                                               8),
                                   kWait, sysop);
  ASSERT_GE(behind, 0);
  ASSERT_GE(ownKernel, 0);
  EXPECT_LE(behind - ownKernel, kWindow)
      << behind << " bytes, " << ownKernel << " of them the receiver's";
}

// With KORVALI_ERROR_TRACE naming a directory, a relay run leaves there what
// a failure needs looking into: the corrupted offsets, both streams as
// delivered, and rz's verbose account (rz.log). Returns the directory.
const char* traceRun(std::vector<std::string>& relayArgs, std::vector<std::string>& rzArgs) {
  const char* trace = std::getenv("KORVALI_ERROR_TRACE");
  if (trace == nullptr) return nullptr;
  const fs::path dir = fs::absolute(trace);
  fs::create_directories(dir);
  relayArgs.push_back("--log=" + (dir / "corrupted.log").string());
  relayArgs.push_back("--tee-to-program=" + (dir / "to-rz.bin").string());
  relayArgs.push_back("--tee-to-door=" + (dir / "to-door.bin").string());
  rzArgs.push_back("-vv");
  return trace;
}

// rz's last words: a verbose run says far too much to print whole.
std::string lastLines(const std::string& said) {
  return said.size() <= 4000 ? said : said.substr(said.size() - 4000);
}

// A receiver that lost a subpacket hunts through the data for the next
// header with bit 7 cleared: near the end of every 16th block lies "*",
// 0x98, "C", which must not pass for a header start, or rz takes the frame
// end after it for a broken header and gives up.
TEST(ZmodemCall, HeaderLookalikesInTheDataSurviveALineThatCorruptsIt) {
  std::vector<std::string> relayArgs = {"--error-every=3000", "--seed=1", "--direction=to-program"};
  std::vector<std::string> rzArgs;
  const char* trace = traceRun(relayArgs, rzArgs);
  ZmodemCall call(Line::kRelay, rzArgs, relayArgs);
  std::string bytes = randomBytes(256 * 1024, 11);
  for (std::size_t at = 250; at + 3 <= bytes.size(); at += 16 * 256) {
    bytes.replace(at, 3,
                  "*\x98"
                  "C");
  }
  call.write("look.bin", bytes);
  ASSERT_TRUE(call.waitForQuestion());
  ASSERT_TRUE(call.send((call.outbox() / "look.bin").string()));
  EXPECT_EQ(call.waitForReceiver(Milliseconds(120000)).code, 0) << lastLines(call.rzSaid());
  EXPECT_TRUE(readFile(call.inbox() / "look.bin") == bytes);
  if (trace != nullptr) std::ofstream(fs::path(trace) / "rz.log") << call.rzSaid();
}

// What a sysop chasing a stalled transfer gets from the trace: the line's
// bytes, the UART's modem lines, the interrupts, the sysop's Alt+Z and the
// frames by name. The relay corrupts a byte for rz, rz asks to go back
// (ZRPOS), and the door's next data header starts where it asked.
TEST(ZmodemCall, TheTraceShowsEveryKindOfEventAndTheSendGoingBack) {
  const std::vector<std::string> relayArgs = {"--error-every=20000", "--seed=3",
                                              "--direction=to-program"};
  ZmodemCall call(Line::kRelay, {}, relayArgs,
                  {"DOOR_TRACE=line,uart,irq,zmodem,keys", "DOOR_TRACE_FILE=trace.log"});
  const std::string bytes = randomBytes(96 * 1024, 12);
  call.write("traced.bin", bytes);
  ASSERT_TRUE(call.waitForQuestion());
  ASSERT_TRUE(call.send((call.outbox() / "traced.bin").string()));
  EXPECT_EQ(call.waitForReceiver(Milliseconds(120000)).code, 0) << lastLines(call.rzSaid());
  EXPECT_TRUE(readFile(call.inbox() / "traced.bin") == bytes);
  EXPECT_TRUE(call.sysop->waitForText("Done", kWait));
  // rz has hung up: the call ends, and with it the trace.
  EXPECT_TRUE(call.doorEnded(kWait));

  std::ifstream trace(call.board.dir / "trace.log");
  ASSERT_TRUE(trace) << "no trace file";
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  const auto has = [&](std::string_view category, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      const std::size_t at = line.find_first_not_of(" 0123456789.");
      return at != std::string::npos && line.compare(at, category.size(), category) == 0 &&
             line.find(text, at) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("line", "COM1 out ")) << "the door's bytes";
  EXPECT_TRUE(has("line", "COM1 in ")) << "the receiver's bytes";
  EXPECT_TRUE(has("uart", "MCR DTR RTS OUT2+")) << "the driver opening the port";
  EXPECT_TRUE(has("uart", "MSR CTS")) << "the modem lines";
  EXPECT_TRUE(has("irq", "IRQ4 raised"));
  EXPECT_TRUE(has("irq", "IRQ4 served, vector 0C"));
  EXPECT_TRUE(has("keys", "sysop Alt-Z (send a file)"));
  for (const char* frame : {"sent ZRQINIT", "received ZRINIT", "sent ZFILE", "sent ZDATA at 0",
                            "sent ZEOF at 98304", "received ZFIN", "sent ZFIN"}) {
    EXPECT_TRUE(has("zmodem", frame)) << frame;
  }
  // Whether the run saw its own end before it saw rz hang up.
  EXPECT_TRUE(has("zmodem", "send ended with status 0 (every file sent): 98304 bytes sent") ||
              has("zmodem", "send ended: the carrier dropped during it"));
  // Every ZRPOS past the start is answered by a data header at the place
  // it names, before any other data header.
  int reposition = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = lines[i].find("received ZRPOS at ");
    if (at == std::string::npos) continue;
    const std::string position = lines[i].substr(at + 18);
    if (position == "0") continue;
    ++reposition;
    const auto next = std::find_if(
        lines.begin() + static_cast<long>(i) + 1, lines.end(),
        [](const std::string& line) { return line.find("sent ZDATA at ") != std::string::npos; });
    ASSERT_NE(next, lines.end()) << lines[i];
    EXPECT_NE(next->find("sent ZDATA at " + position + " "), std::string::npos) << lines[i] << "\n"
                                                                                << *next;
  }
  EXPECT_GT(reposition, 0) << "the relay's corruption brought no ZRPOS";
  if (const char* keep = std::getenv("KORVALI_ERROR_TRACE")) {
    fs::create_directories(keep);
    fs::copy_file(call.board.dir / "trace.log", fs::path(keep) / "door-trace.log",
                  fs::copy_options::overwrite_existing);
  }
}

// The long runs through the corrupting relay: outside the suite, run by
// scripts/zmodem-error-runs.sh (KORVALI_LONG_RUNS=1), which reports the
// times. Each run names its line (the door's pty handed in as fd:3, or a
// plain TCP line the door listens on) and its sender: the door with Alt+Z,
// or sz on the same kind of line into the same relay, for comparison.
enum class Sender { kDoor, kSz };

struct ErrorRun {
  const char* name;
  const char* every;
  const char* direction;
  const char* rzOption = nullptr;  // e.g. -e: every control byte escaped
  Line line = Line::kRelay;
  Sender sender = Sender::kDoor;
};

const char* lineName(Line line) {
  return line == Line::kTcp ? "TCP" : "pty";
}

// sz into the relay: on a pty (its stdio the master, the relay on the
// slave) or on TCP (its stdio a socket the relay connected to).
class SzCall {
 public:
  SzCall(Line line, const std::vector<std::string>& relayArgs,
         const std::vector<std::string>& rzArgs) {
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "in");
    test_support::SpawnOptions relay;
    int senderFd = -1;
    int listener = -1;
    if (line == Line::kTcp) {
      listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(listener, 1) != 0 ||
          ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen");
      }
      relay.args = {"--connect=127.0.0.1:" + std::to_string(ntohs(address.sin_port))};
    } else {
      auto [master, slave] = openPty(PtyMode::kRaw);
      senderFd = master;
      relaySlave_ = slave;
      relay.args = {"--fd=3"};
      relay.descriptors = {{3, slave}};
    }
    relay.args.push_back("--wait-for=rz\\r");
    relay.args.insert(relay.args.end(), relayArgs.begin(), relayArgs.end());
    relay.args.push_back("--");
    relay.args.push_back("/usr/bin/rz");
    relay.args.push_back("-y");
    relay.args.insert(relay.args.end(), rzArgs.begin(), rzArgs.end());
    relay.cwd = dir.path() / "in";
    log_ = ::open((dir.path() / "rz.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    relay.descriptors.push_back({2, log_});
    receiver = std::make_unique<test_support::ChildProcess>(
        test_support::builtProgram("tools/zmodem-relay/zmodem-relay"), relay);
    if (listener >= 0) {
      senderFd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      ::close(listener);
      if (senderFd < 0) throw std::runtime_error("the relay did not connect");
    }
    senderFd_ = senderFd;
  }
  ~SzCall() {
    for (const int fd : {senderFd_, relaySlave_, log_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void startSz(const std::string& name) {
    test_support::SpawnOptions sz;
    sz.args = {name};
    sz.cwd = dir.path() / "out";
    sz.descriptors = {{0, senderFd_}, {1, senderFd_}};
    sender = std::make_unique<test_support::ChildProcess>("/usr/bin/sz", sz);
  }

  test_support::TempDir dir;
  std::unique_ptr<test_support::ChildProcess> receiver;
  std::unique_ptr<test_support::ChildProcess> sender;

 private:
  int senderFd_ = -1;
  int relaySlave_ = -1;
  int log_ = -1;
};

class ZmodemErrorRun : public testing::TestWithParam<ErrorRun> {};

TEST_P(ZmodemErrorRun, TwentyMegabytesArriveIdentical) {
  if (std::getenv("KORVALI_LONG_RUNS") == nullptr) GTEST_SKIP() << "a long run";
  const ErrorRun& run = GetParam();
  const char* seed = std::getenv("KORVALI_ERROR_SEED");
  std::vector<std::string> relayArgs = {std::string("--error-every=") + run.every,
                                        std::string("--seed=") + (seed != nullptr ? seed : "7"),
                                        std::string("--direction=") + run.direction};
  std::vector<std::string> rzArgs;
  if (run.rzOption != nullptr) rzArgs.push_back(run.rzOption);
  const char* trace = traceRun(relayArgs, rzArgs);
  const std::string bytes = randomBytes(20 * 1024 * 1024, 5);
  test_support::ExitStatus status;
  std::string got;
  std::string said;
  double seconds = 0;
  if (run.sender == Sender::kDoor) {
    ZmodemCall call(run.line, rzArgs, relayArgs);
    call.write("big.bin", bytes);
    ASSERT_TRUE(call.waitForQuestion());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(call.send((call.outbox() / "big.bin").string()));
    status = call.waitForReceiver(Milliseconds(600000));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    got = readFile(call.inbox() / "big.bin");
    said = call.rzSaid();
  } else {
    SzCall call(run.line, relayArgs, rzArgs);
    std::ofstream(call.dir.path() / "out" / "big.bin", std::ios::binary) << bytes;
    const auto start = std::chrono::steady_clock::now();
    call.startSz("big.bin");
    status = call.receiver->wait(Milliseconds(600000));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    got = readFile(call.dir.path() / "in" / "big.bin");
    said = readFile(call.dir.path() / "rz.log");
  }
  std::printf(
      "| %s, %s line, 20 MB, one error per %s bytes, %s%s%s | seed %s | %.1f s | rz exit %d | %s "
      "|\n",
      run.sender == Sender::kDoor ? "door" : "sz", lineName(run.line), run.every, run.direction,
      run.rzOption != nullptr ? ", rz " : "", run.rzOption != nullptr ? run.rzOption : "",
      seed != nullptr ? seed : "7", seconds, status.code,
      got == bytes ? "identical" : "not identical");
  EXPECT_EQ(status.code, 0) << lastLines(said);
  EXPECT_TRUE(got == bytes);
  if (trace != nullptr) std::ofstream(fs::path(trace) / "rz.log") << said;
}

INSTANTIATE_TEST_SUITE_P(
    Relay, ZmodemErrorRun,
    testing::Values(
        ErrorRun{"Clean", "0", "both"}, ErrorRun{"TenThousandBoth", "10000", "both"},
        ErrorRun{"ThousandToRz", "1000", "to-program"}, ErrorRun{"ThousandBoth", "1000", "both"},
        ErrorRun{"ThousandToRzEscaped", "1000", "to-program", "-e"},
        ErrorRun{"TcpClean", "0", "both", nullptr, Line::kTcp},
        ErrorRun{"TcpTenThousandBoth", "10000", "both", nullptr, Line::kTcp},
        ErrorRun{"SzTenThousandBoth", "10000", "both", nullptr, Line::kRelay, Sender::kSz},
        ErrorRun{"SzTcpTenThousandBoth", "10000", "both", nullptr, Line::kTcp, Sender::kSz}),
    // Not "info": GoogleTest's macro has a parameter of
    // that name, which GCC says this would shadow.
    [](const testing::TestParamInfo<ErrorRun>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace remote_test
