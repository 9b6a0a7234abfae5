// A host line on a socket pair, through the virtual UART and the driver,
// with the real host poll.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/cpu/interrupts.h"
#include "platform/cpu/vectors.h"
#include "platform/host/line_backend.h"
#include "platform/host/poll.h"
#include "platform/hw/clock.h"
#include "platform/hw/machine.h"
#include "platform/io/bus.h"
#include "serial/port.h"
#include "serial/uart_driver.h"

namespace serial::testing {
namespace {

namespace host = platform::host;

class LineBackendTest : public ::testing::Test {
 protected:
  void start(host::Telnet telnet, host::Utf8 utf8 = host::Utf8::kOff,
             host::LineKind kind = host::LineKind::kSocket) {
    int fds[2];
    if (kind == host::LineKind::kTty || kind == host::LineKind::kPtyMaster) {
      // A tty: the caller on a pty's master, the line on its raw slave; a
      // pty of the door's own: the other way round.
      const bool ours = kind == host::LineKind::kPtyMaster;
      const int master = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
      ASSERT_GE(slave, 0);
      termios raw{};
      ASSERT_EQ(tcgetattr(slave, &raw), 0);
      cfmakeraw(&raw);
      ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
      fds[0] = ours ? master : slave;
      fds[1] = ours ? slave : master;
    } else {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    }
    peer_ = fds[1];
    door_ = fds[0];
    line_ = std::make_unique<host::LineBackend>(fds[0], fds[0], kind, telnet, utf8);
    platform::hw::resetMachine();
    installUartDriver();
    auto& uart = platform::hw::machine().installSerialPort(0, platform::hw::UartVariant::k16550A,
                                                           line_.get());
    line_->setListener([&uart] { uart.lineChanged(); });
    hook_ = host::addRoundHook([] { platform::cpu::deliverInterrupts(); });
    uartPrepareFifo(0x3F8);
    portCreate(port_, 0, 5000, 5000);
    ASSERT_EQ(portError, 0);
    portEnableFlowControl(port_, 4000, 500, kFlowRxRts | kFlowTxCts);
    portOptionsOff(port_, kOptDropLinesOnClose);
    portSetDtr(port_, true);
    portSetRts(port_, true);
  }
  // Also between the cases of one test, so it leaves nothing behind.
  void TearDown() override {
    if (hook_ >= 0) host::removeRoundHook(hook_);
    hook_ = -1;
    resetPortLayer();
    resetUartDriver();
    platform::hw::resetMachine();
    line_.reset();
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
    platform::io::resetBus();
    platform::cpu::resetInterrupts();
    platform::cpu::resetVectors();
  }

  void pump(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) host::pollOnce(2);
  }
  std::string peerRead(std::size_t most = std::string::npos) {
    std::string out;
    char buffer[65536];
    while (out.size() < most) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) break;
      const ssize_t n = read(peer_, buffer, std::min(sizeof buffer, most - out.size()));
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  void peerWrite(const std::string& s) {
    ASSERT_EQ(write(peer_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string doorRead() {
    std::string out;
    while (portByteReady(port_)) {
      std::uint8_t b = 0;
      portGetByte(port_, b);
      out.push_back(static_cast<char>(b));
    }
    return out;
  }

  int peer_ = -1;
  int door_ = -1;  // the line's own end, which the line closes
  int hook_ = -1;
  std::unique_ptr<host::LineBackend> line_;
  PortRecord* port_ = nullptr;
};

TEST_F(LineBackendTest, BytesBothWaysAndCarrier) {
  start(host::Telnet::kOff);
  EXPECT_TRUE(portCarrier(port_));
  peerWrite("hello");
  pump();
  EXPECT_EQ(doorRead(), "hello");
  for (char c : std::string("world\xff")) portPutByte(port_, static_cast<std::uint8_t>(c));
  pump();
  EXPECT_EQ(peerRead(), "world\xff");
  close(peer_);
  peer_ = -1;
  pump();
  EXPECT_FALSE(portCarrier(port_));
}

TEST_F(LineBackendTest, CallerThatStopsReadingHoldsTheDoorBackAndLosesNothing) {
  // With UTF-8 every door byte becomes three on the host side.
  struct Case {
    host::Utf8 utf8;
    std::uint8_t first;
    int spread;
    std::size_t hostBytes;  // for each of the door's
  };
  for (const Case c : {Case{host::Utf8::kOff, '0', 43, 1}, Case{host::Utf8::kOn, 0xB0, 3, 3}}) {
    SCOPED_TRACE(c.utf8 == host::Utf8::kOn ? "utf8" : "cp437");
    TearDown();
    start(host::Telnet::kOff, c.utf8);
    int buffer = 4096;
    setsockopt(peer_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // The kernel's queue full before the door starts: what the line takes
    // is what its own buffer holds.
    std::string waiting;
    for (;;) {
      const std::string filler(512, '.');
      const ssize_t n = write(door_, filler.data(), filler.size());
      if (n <= 0) break;
      waiting.append(filler, 0, static_cast<std::size_t>(n));
    }
    std::string sent;
    int blockedRounds = 0;
    for (int i = 0; i < 400000 && blockedRounds < 20; ++i) {
      if (portCanSend(port_)) {
        const auto b = static_cast<std::uint8_t>(c.first + i % c.spread);
        portPutByte(port_, b);
        sent.push_back(static_cast<char>(b));
        blockedRounds = 0;
      } else {
        host::pollOnce(1);
        ++blockedRounds;
      }
    }
    ASSERT_EQ(blockedRounds, 20) << "the door was never held back";
    EXPECT_LT(sent.size(), 400000u);
    EXPECT_EQ(portFlowState(port_), kFlowTxHeld);
    // CTS fell with the byte that brought the line to its high mark (those
    // after it wait in the UART's transmit FIFO, the rest in the port's
    // ring).
    const platform::hw::Uart16550& uart = *platform::hw::machine().serialPort(0);
    ASSERT_TRUE(uart.holdingByte());
    const std::size_t inLine = sent.size() - port_->outCount - uart.heldBytes();
    EXPECT_EQ(inLine, (host::kLineOutputHighMark + c.hostBytes - 1) / c.hostBytes);
    std::string expected = waiting;
    for (const char b : sent) {
      if (c.utf8 == host::Utf8::kOn) {
        host::appendCp437ForUtf8Caller(static_cast<std::uint8_t>(b), expected);
      } else {
        expected.push_back(b);
      }
    }
    std::string got;
    for (int i = 0; i < 4000 && got.size() < expected.size(); ++i) {
      pump(1);
      got += peerRead();
    }
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

TEST_F(LineBackendTest, BytesWaitingInThePortGoOutWithoutARoundThatSleeps) {
  // On the test clock a round that finds nothing ready advances the clock
  // by its wait. However the door's bytes are split between the line, THR
  // and the port's ring, a full port never waits on a line with nothing to
  // write (no descriptor would wake that round); and with a caller who
  // reads everything at once no round sleeps at all. A caller who reads
  // only part makes the pty take a round's bytes in parts, so the line's
  // buffer passes below its low mark (CTS rises) inside a round.
  struct Case {
    host::LineKind kind;
    std::size_t readEachRound;
  };
  for (const Case c : {Case{host::LineKind::kSocket, 1 << 20}, Case{host::LineKind::kTty, 1 << 20},
                       Case{host::LineKind::kTty, 1500}}) {
    SCOPED_TRACE(::testing::Message() << (c.kind == host::LineKind::kTty ? "pty" : "socket")
                                      << ", reading " << c.readEachRound);
    TearDown();
    start(host::Telnet::kOff, host::Utf8::kOff, c.kind);
    platform::hw::useTestClock(platform::hw::LocalDateTime{});
    std::string sent;
    std::string got;
    int stalls = 0;
    for (int i = 0; sent.size() < 60000 && i < 200000; ++i) {
      if (portCanSend(port_)) {
        const auto b = static_cast<std::uint8_t>('a' + i % 26);
        portPutByte(port_, b);
        sent.push_back(static_cast<char>(b));
      } else {
        if (line_->transmitterEmpty()) ++stalls;
        host::pollOnce(1000);
        got += peerRead(c.readEachRound);
      }
    }
    for (int i = 0; i < 200 && got.size() < sent.size(); ++i) {
      host::pollOnce(1000);
      got += peerRead(c.readEachRound);
    }
    EXPECT_EQ(stalls, 0) << "a full port waited on an empty line";
    if (c.readEachRound > sent.size()) {
      EXPECT_EQ(platform::hw::monotonicMs(), 0) << "a round slept with bytes to send";
    }
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
    platform::hw::useHostClock();
  }
}

// The door waits for room as its send bound does (from the later of the
// wait's start and the line's last progress), on the test clock, while
// its caller reads one byte at a time at a steady rate (a terminal that
// reads as it shows frees the kernel's queue the slowest way). The pieces
// the line writes must free room within the bound for a slow reader; a
// caller who reads nothing must still reach it.
TEST_F(LineBackendTest, SlowReaderWithinTheSendBoundIsKept) {
  constexpr std::int64_t kBoundMs = 15000;
  struct Case {
    const char* name;
    host::LineKind kind;
    int bytesPerSecond;
    bool kept;
  };
  for (const Case c : {Case{"socket", host::LineKind::kSocket, 40, true},
                       Case{"socket", host::LineKind::kSocket, 0, false},
                       Case{"tty", host::LineKind::kTty, 0, false},
                       Case{"own pty", host::LineKind::kPtyMaster, 0, false}}) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.bytesPerSecond << " B/s");
    TearDown();
    start(host::Telnet::kOff, host::Utf8::kOff, c.kind);
    line_->setSendBoundMs(kBoundMs);
    platform::hw::useTestClock(platform::hw::LocalDateTime{});
    const std::int64_t stepMs = c.bytesPerSecond > 0 ? 1000 / c.bytesPerSecond : 25;
    std::int64_t waitingSince = -1;
    std::int64_t longestWaitMs = 0;
    std::size_t put = 0;
    std::size_t got = 0;
    while (platform::hw::monotonicMs() < 4 * kBoundMs && longestWaitMs < kBoundMs) {
      while (portCanSend(port_)) {
        portPutByte(port_, static_cast<std::uint8_t>('a' + put++ % 26));
        waitingSince = -1;
      }
      const std::int64_t now = platform::hw::monotonicMs();
      if (waitingSince < 0) waitingSince = now;
      longestWaitMs =
          std::max(longestWaitMs, now - std::max(waitingSince, line_->lastProgressMs()));
      host::pollOnce(0);
      platform::hw::advanceTestClock(stepMs);
      // The byte is there at once unless the door has stopped sending.
      pollfd p{peer_, POLLIN, 0};
      char byte = 0;
      if (c.bytesPerSecond > 0 && poll(&p, 1, 1000) > 0 && read(peer_, &byte, 1) == 1) ++got;
    }
    platform::hw::useHostClock();
    EXPECT_EQ(longestWaitMs < kBoundMs, c.kept) << "longest wait " << longestWaitMs << " ms";
    if (c.kept) EXPECT_GT(got, 2000u);
    close(peer_);  // the door's own pty waits for no caller at its close
    peer_ = -1;
  }
}

TEST_F(LineBackendTest, DroppingDtrEndsTheConnection) {
  start(host::Telnet::kOff);
  // A round moves what the port holds into the line; the byte after it
  // waits in the line when DTR drops.
  for (char c : std::string("bye")) portPutByte(port_, static_cast<std::uint8_t>(c));
  pump(1);
  portPutByte(port_, '!');
  portOptionsOn(port_, kOptDropLinesOnClose);
  portClose(port_);
  EXPECT_EQ(peerRead(), "bye!");  // sent before the line went down
  char c = 0;
  EXPECT_EQ(read(peer_, &c, 1), 0);
}

TEST_F(LineBackendTest, LeavingDtrUpKeepsTheConnection) {
  start(host::Telnet::kOff);
  portClose(port_);
  pump();
  EXPECT_TRUE(line_->connected());
  peerWrite("x");
  pollfd p{peer_, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);  // no end of file
}

TEST_F(LineBackendTest, TelnetCallerIsAnswered) {
  start(host::Telnet::kOn);
  pump();
  EXPECT_EQ(peerRead(), "\xff\xfb\x01\xff\xfb\x03");
  peerWrite(
      "\xff\xfd\x01\xff\xfb\x1f"
      "a\r\n\xff\xff");
  pump();
  EXPECT_EQ(doorRead(), "a\r\xff");
  portPutByte(port_, 0xFF);
  pump();
  EXPECT_EQ(peerRead(), "\xff\xfe\x1f\xff\xff");
}

TEST_F(LineBackendTest, Utf8CallerSeesGlyphsAndTypesCp437) {
  start(host::Telnet::kOff, host::Utf8::kOn);
  for (char c : std::string("\xc4\xb3\xfe\x1b[1;31mA\r\n"))
    portPutByte(port_, static_cast<std::uint8_t>(c));
  pump();
  EXPECT_EQ(peerRead(), "─│■\x1b[1;31mA\r\n");
  // A character split between two reads of the line.
  peerWrite("x\xc3");
  pump();
  EXPECT_EQ(doorRead(), "x");
  peerWrite("\xa9\xe2\x82\xac\r");  // é, then a euro sign without a glyph
  pump();
  EXPECT_EQ(doorRead(), "\x82\r");
}

TEST_F(LineBackendTest, TelnetFramesTheUtf8Bytes) {
  start(host::Telnet::kOn, host::Utf8::kOn);
  pump();
  EXPECT_EQ(peerRead(), "\xff\xfb\x01\xff\xfb\x03");  // the greeting is not converted
  // A telnet command inside a character is taken out before the character
  // is decoded; the refusal goes out as telnet, not as text.
  peerWrite("\xc3\xff\xfd\x18\xa9\xff\xff");
  pump();
  EXPECT_EQ(doorRead(), "\x82");
  EXPECT_EQ(peerRead(), "\xff\xfc\x18");
  portPutByte(port_, 0xFF);  // the blank 0xFF goes out as U+00A0, no IAC
  pump();
  EXPECT_EQ(peerRead(), "\xc2\xa0");
}

}  // namespace
}  // namespace serial::testing
