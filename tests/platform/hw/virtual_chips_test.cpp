// The 8259 pair and the UART model as a driver observes them through ports.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hw/machine.h"
#include "platform/hw/pic8259.h"
#include "platform/hw/uart16550.h"
#include "platform/io/bus.h"

namespace platform::hw {
namespace {

TEST(PicPairTest, PriorityCascadeAndEndOfInterrupt) {
  io::resetBus();
  PicPair pics;
  io::outb(kPicMasterData, 0x00);
  io::outb(kPicSlaveData, 0x00);
  pics.setIrq(4, true);
  pics.setIrq(10, true);
  pics.setIrq(3, true);
  ASSERT_TRUE(pics.pending());
  EXPECT_EQ(pics.acknowledge(), 0x70 + 2);  // IRQ 10 rides on master input 2, above 3 and 4
  EXPECT_FALSE(pics.pending());             // everything lower waits for the end of interrupt
  io::outb(kPicSlaveCommand, kOcw2Eoi);
  EXPECT_FALSE(pics.pending());  // the master still has input 2 in service
  io::outb(kPicMasterCommand, kOcw2Eoi);
  EXPECT_EQ(pics.acknowledge(), 0x08 + 3);
  io::outb(kPicMasterCommand, kOcw2Eoi);
  io::outb(kPicMasterData, 0x10);  // mask IRQ 4
  EXPECT_FALSE(pics.pending());
  io::outb(kPicMasterCommand, kOcw3ReadIrr);
  EXPECT_EQ(io::inb(kPicMasterCommand) & 0x10, 0x10);
  io::outb(kPicMasterData, 0x00);
  EXPECT_EQ(pics.acknowledge(), 0x08 + 4);
  io::outb(kPicMasterCommand, kOcw3ReadIsr);
  EXPECT_EQ(io::inb(kPicMasterCommand), 0x10);
  // An input that falls before it is acknowledged is no request.
  pics.setIrq(5, true);
  pics.setIrq(5, false);
  io::outb(kPicMasterCommand, kOcw2Eoi);
  EXPECT_FALSE(pics.pending());

  // Nested: IRQ 3 interrupts IRQ 4's service; a non-specific EOI ends
  // only the highest in service, so IRQ 5 still waits behind IRQ 4.
  pics.setIrq(4, false);
  pics.setIrq(4, true);
  EXPECT_EQ(pics.acknowledge(), 0x08 + 4);
  pics.setIrq(3, false);
  pics.setIrq(3, true);
  pics.setIrq(5, true);
  EXPECT_EQ(pics.acknowledge(), 0x08 + 3);
  EXPECT_EQ(pics.master().isr(), 0x18);
  io::outb(kPicMasterCommand, kOcw2Eoi);
  EXPECT_EQ(pics.master().isr(), 0x10);
  EXPECT_FALSE(pics.pending());
  io::outb(kPicMasterCommand, kOcw2Eoi);
  EXPECT_EQ(pics.master().isr(), 0);
  EXPECT_EQ(pics.acknowledge(), 0x08 + 5);
}

class Line : public SerialLine {
 public:
  bool receiveReady() const override { return !in.empty(); }
  std::uint8_t receive() override {
    const std::uint8_t b = in.front();
    in.pop_front();
    return b;
  }
  void transmitOutOfLine(std::uint8_t) override {}
  ModemInputs modemInputs() const override { return inputs; }
  void setModemOutputs(bool, bool) override {}
  std::deque<std::uint8_t> in;
  ModemInputs inputs{true, true, false, true};
};

// A line that lends the UART a window of three bytes of its buffer.
class WindowLine : public Line {
 public:
  WindowLine() { lendWindow(buffer.data(), buffer.data() + buffer.size()); }
  void transmitOutOfLine(std::uint8_t byte) override { outOfLine.push_back(byte); }
  // Over its high mark, or below it again (the UART is told later).
  void setFull(bool full) { setTransmitFull(full); }
  std::array<std::uint8_t, 3> buffer{};
  std::vector<std::uint8_t> outOfLine;
};

TEST(UartModelTest, BytesFillTheLinesWindowInPlaceAndTheNextGoesToTheLine) {
  WindowLine line;
  Uart16550 uart(UartVariant::k16550A);
  uart.attachLine(&line);
  EXPECT_EQ(uart.read(LSR) & LSR_TEMT, LSR_TEMT);
  for (const char c : std::string_view("abcd")) uart.write(THR, static_cast<std::uint8_t>(c));
  EXPECT_EQ(std::string(line.buffer.begin(), line.buffer.end()), "abc");
  EXPECT_EQ(line.outOfLine, std::vector<std::uint8_t>{'d'});
  EXPECT_EQ(uart.read(LSR) & (LSR_THRE | LSR_TEMT), LSR_THRE);  // taken, not yet sent
  // A byte written while the line is full stays in THR; one written after
  // the line has room again follows it, however late the UART hears.
  line.setFull(true);
  uart.write(THR, 'e');
  EXPECT_TRUE(uart.holdingByte());
  EXPECT_EQ(uart.read(LSR) & LSR_THRE, 0);
  line.setFull(false);
  uart.write(THR, 'f');
  EXPECT_EQ(std::string(line.outOfLine.begin(), line.outOfLine.end()), "def");
  EXPECT_FALSE(uart.holdingByte());
}

// A line that takes a set number of bytes more, then is full; what it
// took, in order.
class CountedLine : public Line {
 public:
  void transmitOutOfLine(std::uint8_t byte) override {
    sent.push_back(static_cast<char>(byte));
    if (room > 0) --room;
    setTransmitFull(room == 0);
  }
  void give(std::size_t bytes) {
    room = bytes;
    setTransmitFull(room == 0);
  }
  std::size_t room = 0;
  std::string sent;
};

// With a 16550A's FIFOs on, a full line leaves sixteen bytes in the
// transmit FIFO (one in THR with them off); a byte past that pushes the
// oldest out rather than lose it, and the rest go in order, THR empty
// rising once the last has left.
TEST(UartModelTest, TransmitFifoHoldsSixteenWhileTheLineIsFull) {
  struct Case {
    std::uint8_t fcr;
    std::size_t depth;
  };
  for (const Case c : {Case{FCR_ENABLE | FCR_TRIGGER_8, kFifoDepth}, Case{0x00, 1}}) {
    SCOPED_TRACE(c.depth);
    CountedLine line;
    Uart16550 uart(UartVariant::k16550A);
    uart.attachLine(&line);
    uart.write(FCR, c.fcr);
    uart.write(IER, IER_ETBEI);
    uart.read(IIR);
    line.give(2);
    const std::string text = "abcdefghijklmnopqrstu";  // 21 bytes
    std::size_t written = 0;
    while (written < 2 + c.depth) uart.write(THR, static_cast<std::uint8_t>(text[written++]));
    EXPECT_EQ(line.sent, "ab");
    EXPECT_EQ(uart.heldBytes(), c.depth);
    EXPECT_EQ(uart.read(LSR) & (LSR_THRE | LSR_TEMT), 0);
    EXPECT_EQ(uart.read(IIR) & IIR_CAUSE_MASK, IIR_NO_INT);
    uart.write(THR, static_cast<std::uint8_t>(text[written++]));
    EXPECT_EQ(line.sent, "abc");
    EXPECT_EQ(uart.heldBytes(), c.depth);
    line.give(SIZE_MAX);
    uart.lineChanged();
    EXPECT_EQ(line.sent, text.substr(0, written));
    EXPECT_EQ(uart.heldBytes(), 0u);
    EXPECT_EQ(uart.read(IIR) & IIR_CAUSE_MASK, IIR_THRE);
  }
}

TEST(UartModelTest, InterruptIdentificationFollowsDatasheetPriorities) {
  Line line;
  Uart16550 uart(UartVariant::k16550A);
  bool irq = false;
  uart.connectIrq({[](void* flag, bool level) { *static_cast<bool*>(flag) = level; }, &irq});
  uart.attachLine(&line);
  uart.write(MCR, MCR_OUT2 | MCR_RTS | MCR_DTR);
  EXPECT_EQ(uart.read(IIR), IIR_NO_INT);
  uart.write(IER, IER_ERBFI | IER_ETBEI | IER_ELSI | IER_EDSSI);
  EXPECT_TRUE(irq);
  EXPECT_EQ(uart.read(IIR), IIR_THRE);    // THR empty once enabled
  EXPECT_EQ(uart.read(IIR), IIR_NO_INT);  // reading IIR cleared it
  line.inputs.cts = false;
  line.in = {'a', 'b'};
  uart.lineChanged();
  uart.receiveBreak();
  EXPECT_EQ(uart.read(IIR), IIR_LINE_STATUS);
  EXPECT_EQ(uart.read(LSR) & (LSR_BI | LSR_DR), LSR_BI | LSR_DR);
  EXPECT_EQ(uart.read(IIR), IIR_RX_DATA);  // no FIFO yet
  uart.read(RBR);
  uart.read(RBR);
  EXPECT_EQ(uart.read(IIR), IIR_MODEM_STATUS);
  EXPECT_EQ(uart.read(MSR), MSR_DCTS | MSR_DSR | MSR_DCD);
  EXPECT_EQ(uart.read(MSR), MSR_DSR | MSR_DCD);  // deltas cleared by the read
  EXPECT_EQ(uart.read(IIR), IIR_NO_INT);
  EXPECT_FALSE(irq);
  // A modem-status change behind THR empty: reading IIR clears THR empty
  // and leaves the pin up for the modem status.
  uart.write(THR, 'x');
  line.inputs.cts = true;
  uart.lineChanged();
  EXPECT_EQ(uart.read(IIR), IIR_THRE);
  EXPECT_TRUE(irq);
  EXPECT_EQ(uart.read(IIR), IIR_MODEM_STATUS);
  EXPECT_TRUE(irq);
  uart.read(MSR);
  EXPECT_FALSE(irq);
  // Receive interrupts only: a byte sent raises nothing.
  uart.write(IER, IER_ERBFI);
  uart.write(THR, 'y');
  EXPECT_EQ(uart.read(IIR), IIR_NO_INT);
  EXPECT_FALSE(irq);
  uart.write(IER, IER_ERBFI | IER_ETBEI);
  EXPECT_EQ(uart.read(IIR), IIR_THRE);
  uart.write(MCR, MCR_RTS);  // OUT2 off: the pin no longer reaches the IRQ line
  uart.write(THR, 'y');
  EXPECT_FALSE(irq);
}

TEST(UartModelTest, FifoTriggerAndDivisorLatch) {
  // Received data from the trigger level up, the character time-out below it.
  struct Case {
    std::uint8_t fcr;
    std::size_t trigger;
  };
  for (const Case c :
       {Case{FCR_ENABLE | FCR_TRIGGER_1, 1}, Case{FCR_ENABLE | FCR_TRIGGER_4, 4},
        Case{FCR_ENABLE | FCR_TRIGGER_8, 8}, Case{FCR_ENABLE | FCR_TRIGGER_14, 14}}) {
    SCOPED_TRACE(c.trigger);
    Line line;
    Uart16550 uart(UartVariant::k16550A);
    uart.attachLine(&line);
    uart.write(FCR, c.fcr);
    uart.write(IER, IER_ERBFI);
    const auto below = static_cast<std::uint8_t>(IIR_FIFO_ENABLED |
                                                 (c.trigger == 1 ? IIR_NO_INT : IIR_RX_TIMEOUT));
    line.in.assign(c.trigger - 1, 'a');
    uart.lineChanged();
    EXPECT_EQ(uart.read(IIR), below);
    line.in.assign(1, 'b');
    uart.lineChanged();
    EXPECT_EQ(uart.rxFifoCount(), c.trigger);
    EXPECT_EQ(uart.read(IIR), IIR_FIFO_ENABLED | IIR_RX_DATA);
    uart.read(RBR);
    EXPECT_EQ(uart.read(IIR), below);
  }

  Line line;
  Uart16550 uart(UartVariant::k16550A);
  uart.attachLine(&line);
  uart.write(FCR, 0x81);  // trigger level 8
  uart.write(IER, IER_ERBFI);
  for (int i = 0; i < 20; ++i) line.in.push_back(static_cast<std::uint8_t>(i));
  uart.lineChanged();
  EXPECT_EQ(uart.rxFifoCount(), kFifoDepth);
  EXPECT_EQ(uart.read(IIR), IIR_FIFO_ENABLED | IIR_RX_DATA);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(uart.read(RBR), i);
  line.in = {1, 2};
  uart.lineChanged();
  EXPECT_EQ(uart.read(IIR), IIR_FIFO_ENABLED | IIR_RX_TIMEOUT);  // below the trigger
  uart.write(LCR, LCR_DLAB | 0x03);
  uart.write(DLL, 0x30);
  uart.write(DLM, 0x00);
  EXPECT_EQ(uart.read(DLL), 0x30);
  uart.write(LCR, 0x03);
  EXPECT_EQ(uart.divisor(), 48);
  EXPECT_EQ(uart.read(IER), IER_ERBFI);
  EXPECT_EQ(uart.read(RBR), 1);
}

TEST(MachineTest, PortsOnOneIrqLineDriveItTogether) {
  io::resetBus();
  Machine machine;
  Line com1Line, com3Line;
  Uart16550& com1 = machine.installSerialPort(0, UartVariant::k16550A, &com1Line);
  Uart16550& com3 = machine.installSerialPort(2, UartVariant::k16550A, &com3Line);  // IRQ 4 too
  const auto irq4 = [&machine] { return (machine.pics().master().irr() & 0x10) != 0; };
  const auto irq3 = [&machine] { return (machine.pics().master().irr() & 0x08) != 0; };
  for (Uart16550* uart : {&com1, &com3}) uart->write(MCR, MCR_OUT2);
  com1.write(IER, IER_ETBEI);  // THR empty: COM1's pin goes up
  com3.write(IER, IER_ETBEI);
  EXPECT_TRUE(irq4());
  EXPECT_EQ(com1.read(IIR), IIR_THRE);  // COM1's pin falls, COM3's holds the line
  EXPECT_TRUE(irq4());
  EXPECT_EQ(com3.read(IIR), IIR_THRE);
  EXPECT_FALSE(irq4());

  // Each alone on its line once COM3 moves to IRQ 3.
  machine.moveSerialPort(2, 0x3E8, 3);
  com1.write(THR, 'a');
  EXPECT_TRUE(irq4());
  EXPECT_FALSE(irq3());
  com3.write(THR, 'b');
  EXPECT_TRUE(irq3());
  com1.read(IIR);
  EXPECT_FALSE(irq4());
  EXPECT_TRUE(irq3());
  // Back on IRQ 4 with its pin up: the line is up while either is.
  machine.moveSerialPort(2, 0x3E8, 4);
  EXPECT_FALSE(irq3());
  EXPECT_TRUE(irq4());
  com1.write(THR, 'c');
  com3.read(IIR);
  EXPECT_TRUE(irq4());
  machine.removeSerialPort(0);
  EXPECT_FALSE(irq4());

  // A port that joins a line another holds up: the line stays up until
  // both have let go, and the joiner's rise is no new edge.
  machine.removeSerialPort(2);
  Uart16550& alone = machine.installSerialPort(0, UartVariant::k16550A, &com1Line);
  alone.write(MCR, MCR_OUT2);
  alone.write(IER, IER_ETBEI);
  ASSERT_TRUE(irq4());
  io::outb(kPicMasterData, static_cast<std::uint8_t>(~0x10 & ~kCascadeBit));
  EXPECT_EQ(machine.pics().acknowledge(), 0x08 + 4);
  Uart16550& joiner = machine.installSerialPort(2, UartVariant::k16550A, &com3Line);
  joiner.write(MCR, MCR_OUT2);
  joiner.write(IER, IER_ETBEI);
  EXPECT_FALSE(irq4());  // acknowledged, and the line never fell
  EXPECT_EQ(joiner.read(IIR), IIR_THRE);
  EXPECT_EQ(alone.read(IIR), IIR_THRE);
  io::outb(kPicMasterCommand, kOcw2Eoi);
  joiner.write(THR, 'd');  // the line rises again: a request
  EXPECT_TRUE(irq4());
}

}  // namespace
}  // namespace platform::hw
