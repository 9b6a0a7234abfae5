// The UART driver driven through port I/O against the virtual UART.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory/memory.h"
#include "uart_fixture.h"

namespace serial::testing {
namespace {

namespace hw = platform::hw;
using hw::UartVariant;

// One port access as the bus reported it. Reads and writes go into the same log, because some
// tests depend on their relative order, such as how many THR writes fall between two IIR reads.
struct Access {
  bool write;
  std::uint16_t port;
  std::uint8_t value;
};

// Tests put a Recorder on the stack and hand its address to setObserver, so they must set the
// observer back to nullptr before it leaves scope; otherwise the bus would keep a pointer to a
// dead object. Clearing it early also keeps later port traffic out of the log.
class Recorder : public platform::io::BusObserver {
 public:
  void onRead(std::uint16_t port, std::uint8_t value) override {
    log.push_back({false, port, value});
  }
  void onWrite(std::uint16_t port, std::uint8_t value) override {
    log.push_back({true, port, value});
  }
  // Returns values in the order written, without telling registers apart. With DLAB set in LCR, a
  // write to 0x3F8 is the divisor's low byte, otherwise it is data for THR, so the caller has to
  // know which one it provoked.
  std::vector<std::uint8_t> writesTo(std::uint16_t port) const {
    std::vector<std::uint8_t> out;
    for (const Access& a : log) {
      if (a.write && a.port == port) out.push_back(a.value);
    }
    return out;
  }
  std::vector<Access> log;
};

using UartDriverTest = UartFixture;

// build() tears the virtual PC down and plugs in a new card, so no FIFO or LCR state carries over
// from one variant to the next.
TEST_F(UartDriverTest, ProbeNamesEachVariant) {
  struct Case {
    UartVariant variant;
    std::uint8_t type;
  };
  for (const Case c :
       {Case{UartVariant::k8250B, kUart8250B}, Case{UartVariant::k16450, kUart16450},
        Case{UartVariant::k16550, kUart16550}, Case{UartVariant::k16550A, kUart16550A}}) {
    build(c.variant);
    EXPECT_TRUE(uartPresent(0x3F8));
    EXPECT_EQ(uartProbe(0x3F8), c.type) << uartTypeName(c.type);
  }
  // A FIFO that was on stays on at trigger level 14 on a 16550A; a 16550's goes off.
  build(UartVariant::k16550A);
  // The FIFO is set to level 8 here, but reads back as 14 after the probe: the probe keeps a
  // 16550A's FIFO on without restoring its trigger level.
  uartSetFifo(0x3F8, true, 8);
  EXPECT_EQ(uartProbe(0x3F8), kUart16550A);
  EXPECT_TRUE(uart->fifoEnabled());
  EXPECT_EQ(uart->triggerLevel(), 14u);
  build(UartVariant::k16550);
  uartSetFifo(0x3F8, true, 8);
  uartProbe(0x3F8);
  EXPECT_FALSE(uart->fifoEnabled());
}

// An absent card must fail with nothing left behind: the caller's pointer stays null, and both the
// first table entry (index 0) and its interrupt slot (numbered from 1) stay free.
TEST_F(UartDriverTest, NoUartFailsBeforeTakingAnEntry) {
  build(UartVariant::kAbsent);
  EXPECT_FALSE(uartPresent(0x3F8));
  EXPECT_FALSE(uartPresent(0x2F8));  // nothing claims COM2's address at all
  PortRecord* p = nullptr;
  portCreate(p, 0, 5000, 5000);
  EXPECT_EQ(portError, kPortNoUart);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(portTable[0], nullptr);
  EXPECT_FALSE(isrSlotBusy(1));
}

// A requested level is rounded down to one the chip has (1, 4, 8 or 14), which goes into the top
// two bits of FCR with the enable bit below. So 3 gives 0x01, the same as 1, and 13 gives 0x81,
// the same as 8.
TEST_F(UartDriverTest, FifoControlValues) {
  struct Case {
    std::uint8_t level;
    std::uint8_t fcr;
  };
  for (const Case c : {Case{1, 0x01}, Case{3, 0x01}, Case{4, 0x41}, Case{8, 0x81}, Case{13, 0x81},
                       Case{14, 0xC1}}) {
    Recorder rec;
    platform::io::setObserver(&rec);
    uartSetFifo(0x3F8, true, c.level);
    platform::io::setObserver(nullptr);
    // Two writes are expected for one call: first a plain enable, 0x01, then the final value.
    // Switching the FIFO off goes through the same enable first, as the check after the loop
    // shows.
    EXPECT_EQ(rec.writesTo(0x3FA), (std::vector<std::uint8_t>{0x01, c.fcr})) << int{c.level};
  }
  Recorder rec;
  platform::io::setObserver(&rec);
  uartSetFifo(0x3F8, false, 8);
  platform::io::setObserver(nullptr);
  EXPECT_EQ(rec.writesTo(0x3FA), (std::vector<std::uint8_t>{0x01, 0x00}));
}

// Creating a port probes the UART, which overrides the level uartPrepareFifo chose; closing then
// sets 8. Code that needs another trigger level has to set it after the port is created.
TEST_F(UartDriverTest, DoorFifoSequenceAndCloseLeaveTriggerEight) {
  uartPrepareFifo(0x3F8);
  PortRecord* p = open();
  EXPECT_EQ(uart->triggerLevel(), 14u);  // the probes inside create leave 0xC1
  portClose(p);
  EXPECT_TRUE(uart->fifoEnabled());
  EXPECT_EQ(uart->triggerLevel(), 8u);
}

// The divisor is 115200 / baud with the fraction dropped: 110 baud gives 1047.27, so 1047
// (0x0417), and 0x17 is the byte expected at 0x3F8.
TEST_F(UartDriverTest, SetLineWritesDivisorAndFormat) {
  struct Case {
    std::int32_t baud;
    std::uint16_t divisor;
  };
  PortRecord* p = open();
  for (const Case c : {Case{2400, 48}, Case{110, 1047}, Case{115200, 1}, Case{9600, 12}}) {
    Recorder rec;
    platform::io::setObserver(&rec);
    portSetLine(p, c.baud, kParityEven, 7, 2);
    platform::io::setObserver(nullptr);
    EXPECT_EQ(portError, 0);
    EXPECT_EQ(uart->divisor(), c.divisor) << c.baud;
    // Exactly one write to 0x3F8 is allowed. A second one would mean that a byte went out as data,
    // or that the divisor was written twice.
    EXPECT_EQ(rec.writesTo(0x3F8),
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.divisor & 0xFF)}));
    // 0x1E is 0x02 for 7 data bits, 0x04 for 2 stop bits, 0x08 for parity on and 0x10 for even.
    // DLAB is clear again, so 0x3F8 is back to being the data register.
    EXPECT_EQ(uart->lcr(), 0x1E);
    EXPECT_EQ(p->baud, c.baud);
  }
  // These lie one below and one above the accepted range of 110 to 115200. A refused rate must
  // leave the whole line setting alone, so the divisor is still 12 from the last good case and the
  // new format is not applied either.
  for (std::int32_t bad : {109, 115201}) {
    portSetLine(p, bad, kParityNone, 8, 1);
    EXPECT_EQ(portError, kPortBadBaud + kReportedOffset) << bad;
    EXPECT_EQ(uart->divisor(), 12);
    EXPECT_EQ(uart->lcr(), 0x1E);
  }
  // Baud 0 means "keep the rate": the divisor stays at 12 while the format changes to 8N1, which
  // is LCR 0x03.
  portSetLine(p, 0, kParityNone, 8, 1);
  EXPECT_EQ(portError, 0);
  EXPECT_EQ(uart->divisor(), 12);
  EXPECT_EQ(uart->lcr(), 0x03);
}

// The reverse of setting the line: rate and format are decoded from what the UART already holds.
// Divisor 48 gives 115200 / 48 = 2400, and divisor 0 is reported as 115200 instead of being
// divided by. In LCR 0x13 the even bit is set but parity enable (0x08) is not, so the parity is
// none.
TEST_F(UartDriverTest, CreateReadsLineSettingsFromTheUart) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::int32_t baud;
    std::uint8_t dataBits, stopBits, parity;
  };
  for (const Case c :
       {Case{0, 0x1B, 115200, 8, 1, kParityEven}, Case{12, 0x03, 9600, 8, 1, kParityNone},
        Case{48, 0x0E, 2400, 7, 2, kParityOdd}, Case{1, 0x28, 115200, 5, 1, kParityMark},
        Case{3, 0x39, 38400, 6, 1, kParitySpace}, Case{6, 0x13, 19200, 8, 1, kParityNone}}) {
    build(UartVariant::k16550A, hw::UartReset{c.divisor, c.lcr, hw::MCR_DTR | hw::MCR_RTS});
    PortRecord* p = open();
    EXPECT_EQ(p->baud, c.baud);
    EXPECT_EQ(p->dataBits, c.dataBits);
    EXPECT_EQ(p->stopBits, c.stopBits);
    EXPECT_EQ(p->parity, c.parity) << int{c.lcr};
    EXPECT_EQ(p->lcrShadow, 0);
    EXPECT_EQ(uart->lcr(), c.lcr);  // left as found
  }
}

// The payload is 300 bytes of i * 7 cut to 8 bits. As 7 is odd, the first 256 of them take each
// byte value once, so NUL and the high values are covered and a lost or swapped byte shows up in
// the comparison.
TEST_F(UartDriverTest, BurstLargerThanTheFifoArrivesInOrder) {
  for (UartVariant v : {UartVariant::k16450, UartVariant::k16550A, UartVariant::k8250B}) {
    build(v);
    PortRecord* p = open();
    std::string sent;
    for (int i = 0; i < 300; ++i) sent.push_back(static_cast<char>(i * 7));
    // In pieces, as a host read hands them over.
    for (std::size_t at = 0; at < sent.size(); at += 37) remoteSends(sent.substr(at, 37));
    EXPECT_EQ(drain(p), sent);
    EXPECT_EQ(p->overflowCount, 0);
  }
}

// There is no service() call here: the bytes have to leave through portPutByte alone. Once the
// ring is empty the transmitter must be marked idle and disarmed again, or a later byte would find
// the wrong state.
TEST_F(UartDriverTest, TransmitsQueuedBytesInOrder) {
  PortRecord* p = open(100, 100);
  std::string text = "Do You Want To Add A Liner?";
  for (char c : text) portPutByte(p, static_cast<std::uint8_t>(c));
  EXPECT_EQ(line.sentText(), text);
  EXPECT_EQ(p->outCount, 0);
  EXPECT_EQ(p->txIdle, 1);
  EXPECT_EQ(p->txArmed, 0);
}

// Starting a transmit with an empty ring must not leave the port believing that a byte is on its
// way. The 'k' put afterwards shows that it still sends at once.
TEST_F(UartDriverTest, StartingAnEmptyTransmitterSendsNothing) {
  PortRecord* p = open(10, 10);
  portStartTransmit(p);
  service();
  EXPECT_EQ(line.sentText(), "");
  EXPECT_EQ(p->outCount, 0);
  EXPECT_TRUE(portCanSend(p));
  portPutByte(p, 'k');
  EXPECT_EQ(line.sentText(), "k");
  EXPECT_EQ(p->outCount, 0);
}

TEST_F(UartDriverTest, CtsFlowControlHoldsUntilCtsRises) {
  PortRecord* p = open();
  portEnableFlowControl(p, 4000, 500, kFlowRxRts | kFlowTxCts);
  line.inputs.cts = false;
  // A change to line.inputs reaches the UART through service(), which calls lineChanged() and
  // delivers interrupts. Without this call the driver would still see CTS up and send the bytes
  // below.
  service();
  EXPECT_EQ(portCheckModemStatus(p, 0xFF) & hw::MSR_CTS, 0);
  for (char c : std::string("hello")) portPutByte(p, static_cast<std::uint8_t>(c));
  EXPECT_EQ(line.sentText(), "");
  EXPECT_EQ(p->outCount, 5);
  EXPECT_EQ(portFlowState(p), kFlowTxHeld);
  line.inputs.cts = true;
  service();  // the modem status interrupt sends
  EXPECT_EQ(line.sentText(), "hello");
  EXPECT_EQ(p->outCount, 0);
  EXPECT_EQ(portFlowState(p), kFlowNothingHeld);
}

// The host line fills up after 10 bytes: CTS falls there, and a block
// queued in one go stops there on every variant, with no more than THR's
// byte taken from the ring (a 16550A's FIFO on or off), then goes on in
// order once the line has room.
TEST_F(UartDriverTest, CtsDropStopsAQueuedBlockWithinAFewBytes) {
  struct Case {
    UartVariant variant;
    bool fifo;
    // The most bytes the card itself may hold once the line has stopped; what it holds is out of
    // the ring and can no longer be taken back by the driver.
    std::size_t held;
  };
  for (const Case c : {Case{UartVariant::k8250B, false, 1}, Case{UartVariant::k16450, false, 1},
                       Case{UartVariant::k16550, true, 1}, Case{UartVariant::k16550A, false, 1},
                       Case{UartVariant::k16550A, true, 1}}) {
    SCOPED_TRACE(::testing::Message() << "variant " << static_cast<int>(c.variant) << " fifo "
                                      << c.fifo);
    // build() does not reset the fixture's line, so its sent bytes, room and CTS from the previous
    // case are cleared here. Assigning in place keeps the address that the card is given.
    line = MemoryLine{};
    build(c.variant);
    if (c.fifo) uartPrepareFifo(0x3F8);
    PortRecord* p = open(2000, 2000);
    portEnableFlowControl(p, 1000, 500, kFlowRxRts | kFlowTxCts);
    line.setRoom(10);
    std::string block;
    for (int i = 0; i < 1000; ++i) block.push_back(static_cast<char>('a' + i % 26));
    std::uint16_t written = 0;
    portPutBlock(p, {reinterpret_cast<const std::uint8_t*>(block.data()), block.size()}, written);
    ASSERT_EQ(written, 1000);
    EXPECT_EQ(line.sent.size(), 10u);
    EXPECT_TRUE(uart->holdingByte());
    EXPECT_LE(uart->heldBytes(), c.held);
    // No byte may be lost or counted twice: of 1000 queued, 10 are on the line, and the other 990
    // are shared between the ring and the card.
    EXPECT_EQ(p->outCount + uart->heldBytes(), 1000u - 10u);
    EXPECT_EQ(portFlowState(p), kFlowTxHeld);
    EXPECT_EQ(portLineStatus(p) & (hw::LSR_THRE | hw::LSR_TEMT), 0);
    // Room for one byte: the oldest held byte takes it, and CTS falls with
    // it, so the next waits.
    line.setRoom(11);
    // setRoom() clears the full state but does not raise CTS, so the test does that itself. Byte
    // 11 then reaches the new limit, and transmitOutOfLine drops CTS again.
    line.inputs.cts = true;
    service();
    EXPECT_EQ(line.sent.size(), 11u);
    EXPECT_EQ(portCheckModemStatus(p, 0xFF) & hw::MSR_CTS, 0);
    EXPECT_EQ(portFlowState(p), kFlowTxHeld);
    // The line drains: CTS comes back and the rest follows.
    line.setRoom(SIZE_MAX);
    line.inputs.cts = true;
    service();
    EXPECT_EQ(line.sentText(), block);
    EXPECT_EQ(p->outCount, 0);
    EXPECT_FALSE(uart->holdingByte());
    portClose(p);
  }
}

// Interrupt service sends one byte from the ring a transmit interrupt,
// also where a working transmit FIFO would take more.
TEST_F(UartDriverTest, TransmitInterruptSendsOneByteEvenWithAFifo) {
  struct Case {
    UartVariant variant;
    bool fifo;
    std::size_t perInterrupt;
  };
  for (const Case c : {Case{UartVariant::k16450, false, 1}, Case{UartVariant::k16550, true, 1},
                       Case{UartVariant::k16550A, false, 1},
                       Case{UartVariant::k16550A, true, 1}}) {
    SCOPED_TRACE(::testing::Message() << "variant " << static_cast<int>(c.variant) << " fifo "
                                      << c.fifo);
    line = MemoryLine{};
    build(c.variant);
    if (c.fifo) uartPrepareFifo(0x3F8);
    PortRecord* p = open(100, 100);
    // Bytes the line takes at once move the ring's tail near its end, so
    // that one fill below takes two runs. Then the line is full: the next
    // byte waits in THR, the rest in the ring.
    const std::string lead(90, 'x');
    for (char ch : lead) portPutByte(p, static_cast<std::uint8_t>(ch));
    // With 90 bytes sent and room for 90, the line is full at once. Of the 40 bytes that follow,
    // the ring positions run past the end of the 100-byte buffer and continue at its start.
    line.setRoom(lead.size());
    std::string text;
    for (int i = 0; i < 40; ++i) text.push_back(static_cast<char>('A' + i));
    for (char ch : text) portPutByte(p, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(line.sentText(), lead);
    Recorder rec;
    platform::io::setObserver(&rec);
    line.setRoom(SIZE_MAX);
    service();
    platform::io::setObserver(nullptr);
    EXPECT_EQ(line.sentText(), lead + text);
    // Each read of IIR starts a new count, so most ends up as the longest run of THR writes
    // between two looks at the interrupt cause. A driver that filled a 16-byte FIFO in one go
    // would show up here as more than 1.
    std::size_t most = 0, run = 0;
    for (const Access& a : rec.log) {
      if (a.write && a.port == 0x3F8 + hw::THR) {
        most = std::max(most, ++run);
      } else if (!a.write && a.port == 0x3F8 + hw::IIR) {
        run = 0;
      }
    }
    EXPECT_EQ(most, c.perInterrupt);
    portClose(p);
  }
}

// Closing with a byte still in THR loses nothing: the card hands it over.
TEST_F(UartDriverTest, RemovingTheCardHandsOverTheHeldByte) {
  PortRecord* p = open();
  line.setRoom(3);
  for (char c : std::string("abcd")) portPutByte(p, static_cast<std::uint8_t>(c));
  EXPECT_EQ(line.sentText(), "abc");
  portClose(p);
  platform::hw::machine().removeSerialPort(0);
  EXPECT_EQ(line.sentText(), "abcd");
}

// The 6000 bytes exceed the 5000-byte ring, so they can arrive whole only if RTS stops the sender
// in time and the rest waits in line.incoming.
TEST_F(UartDriverTest, RtsFlowControlLosesNothing) {
  PortRecord* p = open();
  portEnableFlowControl(p, 4000, 500, kFlowRxRts | kFlowTxCts);
  std::string sent;
  for (int i = 0; i < 6000; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  for (std::size_t at = 0; at < sent.size(); at += 512) remoteSends(sent.substr(at, 512));
  EXPECT_FALSE(line.rts);
  EXPECT_EQ(p->rxHeld, 1);
  // RTS drops on byte 4001, past the high mark of 4000. A few bytes may still come in after that,
  // so the count is checked as a range rather than an exact value.
  EXPECT_GE(p->inCount, 4001);
  EXPECT_LT(p->inCount, 4100);
  EXPECT_EQ(portFlowState(p), kFlowRemoteHeld);
  const std::uint16_t held = p->inCount;
  std::string got;
  while (p->rxHeld != 0) {
    EXPECT_FALSE(line.rts);
    std::uint8_t b = 0;
    portGetByte(p, b);
    got.push_back(static_cast<char>(b));
  }
  // Released by the byte that left 499 waiting.
  EXPECT_EQ(got.size(), held - 499u);
  EXPECT_TRUE(line.rts);
  service();
  while (got.size() < sent.size()) {
    std::string more = drain(p);
    // An empty drain ends the loop, so a stalled transfer fails in the comparison below instead of
    // hanging the test.
    if (more.empty()) break;
    got += more;
    service();
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(p->overflowCount, 0);
}

// Both marks are exclusive. With 20/10, RTS stays up at 20 waiting bytes, drops at 21, stays down
// at 10 and rises at 9. With 20/20 it drops at 21 and rises at 19, so equal marks are valid and
// still leave a gap.
TEST_F(UartDriverTest, RtsDropsOnTheBytePastTheHighMarkAndRisesBelowTheLowMark) {
  struct Case {
    std::uint16_t high, low;
  };
  for (const Case c : {Case{20, 10}, Case{20, 20}}) {
    PortRecord* p = open(100, 100);
    portSetRts(p, true);
    portEnableFlowControl(p, c.high, c.low, kFlowRxRts);
    ASSERT_EQ(portError, 0) << c.high << "/" << c.low;
    for (int i = 0; i < c.high; ++i) remoteSends("x");
    EXPECT_TRUE(line.rts) << c.high << "/" << c.low;
    remoteSends("x");
    EXPECT_FALSE(line.rts) << c.high << "/" << c.low;
    std::uint8_t b = 0;
    while (p->inCount > c.low) {
      portGetByte(p, b);
      EXPECT_FALSE(line.rts) << p->inCount;
    }
    portGetByte(p, b);
    EXPECT_TRUE(line.rts) << c.high << "/" << c.low;
    portClose(p);
  }
}

// Of 13 bytes the first 10 are kept and the newest 3 are dropped and counted. The loss is reported
// by the next portGetByte, which still delivers a good byte, so an error there does not mean that
// no byte was returned.
TEST_F(UartDriverTest, FullInputBufferCountsLostBytes) {
  PortRecord* p = open(10, 10);
  remoteSends("0123456789ABC");
  EXPECT_EQ(p->inCount, 10);
  EXPECT_EQ(p->overflowCount, 3);
  std::uint8_t b = 0;
  portGetByte(p, b);
  EXPECT_EQ(b, '0');
  EXPECT_EQ(portError, kPortBufferFull + kReportedOffset);
}

// IRQs 0 to 7 belong to the master controller and 8 to 15 to the slave, with irq & 7 as the bit
// within each. IRQ 10 is therefore bit 2 (0x04) of the slave, at vector 0x72.
TEST_F(UartDriverTest, InterruptControllerBitsPerIrq) {
  struct Case {
    std::uint8_t irq;
    std::uint8_t vector;
  };
  for (const Case c : {Case{3, 0x0B}, Case{4, 0x0C}, Case{5, 0x0D}, Case{10, 0x72}}) {
    build(UartVariant::k16550A);
    auto& pics = hw::machine().pics();
    // The card and the port layer are told about the IRQ separately and must agree, or the
    // interrupt would arrive at a vector with no handler.
    platform::hw::machine().moveSerialPort(0, 0x3F8, c.irq);
    portSetResources(0, 0, c.irq, c.vector);
    PortRecord* p = open();
    const bool slave = c.irq >= 8;
    const auto bit = static_cast<std::uint8_t>(1u << (c.irq & 7));
    EXPECT_EQ((slave ? pics.slave() : pics.master()).imr() & bit, 0) << int{c.irq};
    // A clear mask bit means enabled. Bit 2 of the master is the cascade input: if it were masked,
    // no interrupt from the slave would get through.
    EXPECT_EQ(pics.master().imr() & 0x04, 0);
    EXPECT_EQ((p->options & kOptSecondPic) != 0, slave);
    EXPECT_NE(platform::cpu::getVector(c.vector), nullptr);

    Recorder rec;
    platform::io::setObserver(&rec);
    remoteSends("x");
    platform::io::setObserver(nullptr);
    EXPECT_EQ(drain(p), "x");
    std::vector<std::uint16_t> eoi;
    for (const Access& a : rec.log) {
      if (a.write && (a.port == 0x20 || a.port == 0xA0)) eoi.push_back(a.port);
    }
    // An IRQ from the slave is in service on both controllers, so it needs two end-of-interrupt
    // writes, slave first. One for a master IRQ goes to 0x20 alone.
    EXPECT_EQ(eoi,
              slave ? (std::vector<std::uint16_t>{0xA0, 0x20}) : std::vector<std::uint16_t>{0x20});
    EXPECT_EQ(pics.master().isr(), 0);
    EXPECT_EQ(pics.slave().isr(), 0);

    portClose(p);
    EXPECT_NE((slave ? pics.slave() : pics.master()).imr() & bit, 0);  // masked again
    EXPECT_EQ(platform::cpu::getVector(c.vector), nullptr);            // old vector back
  }
}

// COM3 (index 2) has no single standard address, so portCreate picks one by machine model. In the
// second half it even replaces the 0x1234 and IRQ 7 set just before through portSetResources.
TEST_F(UartDriverTest, Com3AddressSetFollowsTheMachineModel) {
  hw::MachineModel ps2;
  ps2.romModelByte = hw::kModelPs2Model80;
  ps2.table = {8, 0, 0xF8, 0x00, 0, 0, 0, 0, 0, 0};
  hw::setMachineModel(ps2);
  hw::machine().installSerialPort(2, UartVariant::k16550A, &line);
  hw::machine().moveSerialPort(2, 0x3220, 3);
  PortRecord* p = nullptr;
  portCreate(p, 2, 100, 100);
  ASSERT_EQ(portError, 0);
  EXPECT_EQ(p->baseAddress, 0x3220);
  EXPECT_EQ(p->irq, 3);
  portClose(p);

  hw::MachineModel pc;
  pc.romModelByte = hw::kModelPc;
  hw::setMachineModel(pc);
  hw::machine().moveSerialPort(2, 0x3E8, 4);
  portSetResources(2, 0x1234, 7, 0x0F);
  portCreate(p, 2, 100, 100);
  ASSERT_EQ(portError, 0);
  EXPECT_EQ(p->baseAddress, 0x3E8);
  EXPECT_EQ(p->irq, 4);
}

// The ROM model byte is not enough by itself: the configuration call must also work, return a
// non-null table and confirm the model. ROM 0xFC with 0xFC/0x04 in the table counts as a PS/2, but
// with 0xFC/0x03 or 0xFE/0x00 it does not.
TEST_F(UartDriverTest, Ps2Detection) {
  struct Case {
    std::uint8_t rom;
    bool supported, nullAddress;
    std::uint8_t model, submodel;
    bool ps2;
  };
  for (const Case c :
       {Case{0xFF, true, false, 0xF8, 0x00, false}, Case{0xF8, true, false, 0xF8, 0x00, true},
        Case{0xF8, false, false, 0xF8, 0x00, false}, Case{0xF8, true, true, 0xF8, 0x00, false},
        Case{0xF8, true, false, 0xF8, 0x80, false}, Case{0xFC, true, false, 0xFC, 0x04, true},
        Case{0xFC, true, false, 0xFC, 0x03, false}, Case{0xFC, true, false, 0xFE, 0x00, false}}) {
    hw::MachineModel m;
    m.romModelByte = c.rom;
    m.configCallSupported = c.supported;
    m.tableAtNullAddress = c.nullAddress;
    m.table = {8, 0, c.model, c.submodel, 0, 0, 0, 0, 0, 0};
    hw::setMachineModel(m);
    EXPECT_EQ(isPs2Machine(), c.ps2) << int{c.rom} << " " << int{c.model} << " " << int{c.submodel};
  }
  hw::resetMachineModel();
  EXPECT_FALSE(isPs2Machine());  // the default machine is ISA
}

TEST_F(UartDriverTest, CloseRestoresTheSavedUart) {
  build(UartVariant::k16550A, hw::UartReset{12, 0x03, hw::MCR_DTR | hw::MCR_RTS});
  PortRecord* p = open();
  portSetLine(p, 2400, kParityEven, 7, 1);
  // With this option off, close leaves DTR and RTS up, so the caller stays connected after the
  // door exits. OUT2 is gone all the same, as the exact MCR check below shows.
  portOptionsOff(p, kOptDropLinesOnClose);
  portClose(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(uart->divisor(), 12);
  EXPECT_EQ(uart->lcr(), 0x03);
  EXPECT_EQ(uart->mcr(), hw::MCR_DTR | hw::MCR_RTS);  // line left up for the board
  EXPECT_TRUE(line.dtr);
  EXPECT_EQ(portTable[0], nullptr);
  EXPECT_FALSE(isrSlotBusy(1));

  p = open();  // default options drop DTR and RTS at close
  portClose(p);
  EXPECT_EQ(uart->mcr(), 0);
  EXPECT_FALSE(line.dtr);
}

TEST_F(UartDriverTest, FifthPortFailsWithNothingAllocated) {
  std::vector<MemoryLine> lines(5);
  // Each card keeps a pointer to its line. The vector is sized up front so that these addresses
  // stay put, and the cards are removed at the end of the test because the lines die before the
  // fixture's TearDown runs.
  for (int i = 1; i < 5; ++i) hw::machine().installSerialPort(i, UartVariant::k16550A, &lines[i]);
  PortRecord* ports[5] = {};
  for (std::uint8_t i = 0; i < 4; ++i) {
    portCreate(ports[i], i, 100, 100);
    ASSERT_EQ(portError, 0);
    EXPECT_EQ(ports[i]->tableSlot, i + 1);
    EXPECT_EQ(ports[i]->isrSlot, i + 1);
  }
  const std::size_t held = memory::bytesAllocated();
  // The fifth card exists, so the failure comes from the full table and not from a missing UART.
  // The byte count shows that any buffers taken on the way were given back.
  portCreate(ports[4], 4, 100, 100);
  EXPECT_EQ(portError, kPortNoEntry);
  EXPECT_EQ(ports[4], nullptr);
  EXPECT_EQ(memory::bytesAllocated(), held);
  portClose(ports[1]);
  portCreate(ports[4], 4, 100, 100);  // takes the freed second entry
  ASSERT_EQ(portError, 0);
  EXPECT_EQ(ports[4]->tableSlot, 2);
  closeAllPorts();
  for (int j = 0; j < kPortTableSize; ++j) EXPECT_EQ(portTable[j], nullptr);
  for (int i = 1; i < 5; ++i) hw::machine().removeSerialPort(i);
}

TEST_F(UartDriverTest, CreateFailuresGiveBackEverything) {
  // Out of memory for the record, the input buffer, the output buffer.
  const std::size_t before = memory::bytesAllocated();
  // The limit is a total, hence the offset from what is already in use. Allowing 0 extra bytes
  // fails the record, sizeof(PortRecord) fails the input buffer, and 100 more fails the output
  // buffer.
  for (std::size_t limit : {std::size_t{0}, sizeof(PortRecord), sizeof(PortRecord) + 100}) {
    memory::setAllocationLimit(before + limit);
    PortRecord* p = nullptr;
    portCreate(p, 0, 100, 100);
    // Lifted before the checks, so that the limit cannot affect later allocations.
    memory::setAllocationLimit(std::nullopt);
    EXPECT_EQ(portError, kPortNoMemory) << limit;
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(memory::bytesAllocated(), before) << limit;
    EXPECT_EQ(portTable[0], nullptr);
    EXPECT_FALSE(isrSlotBusy(1));
  }
  // No UART, after the buffers were taken.
  build(UartVariant::kAbsent);
  PortRecord* p = nullptr;
  portCreate(p, 0, 100, 100);
  EXPECT_EQ(portError, kPortNoUart);
  EXPECT_EQ(memory::bytesAllocated(), before);
  // A port that opened and closed leaves nothing behind.
  build(UartVariant::k16550A);
  p = open(100, 100);
  EXPECT_GT(memory::bytesAllocated(), before);
  portClose(p);
  EXPECT_EQ(memory::bytesAllocated(), before);
}

TEST_F(UartDriverTest, CreateChecksBufferSizes) {
  // 9 is just under the smallest size other tests open with, 10; 65522 is refused as too large for
  // either buffer.
  for (std::uint16_t size : {std::uint16_t{9}, std::uint16_t{65522}}) {
    PortRecord* p = nullptr;
    portCreate(p, 0, size, 100);
    EXPECT_EQ(portError, kPortOutOfRange);
    portCreate(p, 0, 100, size);
    EXPECT_EQ(portError, kPortOutOfRange);
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(UartDriverTest, ModemStatusDeltasAccumulateUntilChecked) {
  PortRecord* p = open();
  line.inputs.dcd = false;
  service();
  line.inputs.dcd = true;
  service();
  // The mask says which bits stay stored after the call; the return value is the status from
  // before it is applied. 0xF0 thus reports the delta bits once and clears them, while 0xFF, used
  // elsewhere, clears nothing.
  const std::uint8_t status = portCheckModemStatus(p, 0xF0);
  EXPECT_EQ(status & hw::MSR_DDCD, hw::MSR_DDCD);
  EXPECT_EQ(status & hw::MSR_DCD, hw::MSR_DCD);
  EXPECT_EQ(p->modemStatus & 0x0F, 0);
  line.inputs.dcd = false;
  service();
  EXPECT_FALSE(portCarrier(p));
}

TEST_F(UartDriverTest, BreakAndLineStatus) {
  PortRecord* p = open();
  uart->receiveBreak();
  service();
  EXPECT_EQ(p->lineStatus & hw::LSR_BI, hw::LSR_BI);
  portSendBreak(p);
  // The length is given explicitly, here and for "\0y" below, because a plain literal would end at
  // the NUL and compare as empty.
  EXPECT_EQ(line.sentText(), std::string(1, '\0'));
  EXPECT_FALSE(line.breakOn);
  // While LCR holds the break, a byte written to THR never reaches the line.
  const std::uint8_t lcr = uart->lcr();
  // The other LCR bits are kept, so DLAB stays clear and the write to 0x3F8 that follows goes to
  // THR and not to the divisor.
  platform::io::outb(0x3FB, lcr | hw::LCR_BREAK);
  EXPECT_TRUE(line.breakOn);
  platform::io::outb(0x3F8, 'x');
  platform::io::outb(0x3FB, lcr);
  platform::io::outb(0x3F8, 'y');
  EXPECT_EQ(line.sentText(), std::string("\0y", 2));
  line.setPendingOutput(true);
  EXPECT_FALSE(portTransmitterEmpty(p));
  line.setPendingOutput(false);
  EXPECT_TRUE(portTransmitterEmpty(p));
}

TEST_F(UartDriverTest, OpenSetsLineAndTakesThePortDownOnBadBaud) {
  PortRecord* p = nullptr;
  portOpen(p, 0, 19200, kParityNone, 8, 1, 100, 100, 0x0073);
  ASSERT_EQ(portError, 0);
  EXPECT_EQ(uart->divisor(), 6);
  EXPECT_EQ(uart->mcr(), hw::MCR_OUT2 | hw::MCR_DTR | hw::MCR_RTS);
  EXPECT_EQ(p->options, 0x0073);
  portClose(p);
  // 50 baud is below the range, and is found only after the port has been created. portOpen must
  // then undo the creation and still leave the baud error in portError for the caller.
  portOpen(p, 0, 50, kParityNone, 8, 1, 100, 100, 0x0077);
  EXPECT_EQ(portError, kPortBadBaud + kReportedOffset);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(portTable[0], nullptr);
  EXPECT_FALSE(isrSlotBusy(1));
}

}  // namespace
}  // namespace serial::testing
