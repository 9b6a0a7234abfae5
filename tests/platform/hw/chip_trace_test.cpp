// What the 8259 pair and the UART tell the trace, as a sysop reads it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/trace.h"
#include "platform/hw/pic8259.h"
#include "platform/hw/uart16550.h"
#include "platform/io/bus.h"

namespace platform::hw {
namespace {

namespace trace = base::trace;

// Drives the chip models through their I/O ports and compares the trace lines they emit, word for
// word and in order. The fixture installs record as the trace's receiver for one category, record
// formats each event into this list, and take empties it, so every check sees only what came since
// the one before. The list is global because record is handed no context of its own.
std::vector<std::string> traced;

// The 0 in the attribute tells the compiler that the arguments come as a va_list, so it can check
// only the format string. Text beyond 255 characters is cut.
[[gnu::format(printf, 2, 0)]] void record(trace::Category, const char* format,
                                          std::va_list arguments) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, arguments);
  traced.emplace_back(text);
}

class ChipTraceTest : public testing::Test {
 protected:
  void SetUp() override {
    io::resetBus();
    traced.clear();
  }
  void TearDown() override { trace::reset(); }
  static void traceOnly(trace::Category category) {
    trace::install(trace::categoryBit(category), record);
  }
  // What was traced since the last look.
  static std::vector<std::string> take() {
    std::vector<std::string> lines;
    lines.swap(traced);
    return lines;
  }
  using Lines = std::vector<std::string>;
};

TEST_F(ChipTraceTest, InterruptsShowWhenRaisedAndServedButNotAgainWhileInService) {
  PicPair pics;
  traceOnly(trace::Category::kIrq);
  // A clear bit opens an input: EB leaves bits 2 and 4 clear, and FB on the slave leaves bit 2,
  // which is IRQ 10. Input 2 of the master must be open for the slave's requests to get through.
  io::outb(kPicMasterData, 0xEB);
  io::outb(kPicSlaveData, 0xFB);
  EXPECT_EQ(take(), (Lines{"master mask EB, IRQs open: 2 4", "slave mask FB, IRQs open: 10"}));
  pics.setIrq(4, true);
  pics.setIrq(3, true);
  EXPECT_EQ(pics.acknowledge(), 0x0C);
  // Asked again while served: its service loop takes that.
  pics.setIrq(4, false);
  pics.setIrq(4, true);
  io::outb(kPicMasterCommand, kOcw2Eoi);
  // Dropping the line withdraws the second request, so IRQ 10 is the one served next, with vector
  // 70 + 2.
  pics.setIrq(4, false);
  pics.setIrq(10, true);
  EXPECT_EQ(pics.acknowledge(), 0x72);
  EXPECT_EQ(take(), (Lines{"IRQ4 raised", "IRQ3 raised (masked)", "IRQ4 served, vector 0C",
                           "IRQ10 raised", "IRQ2 raised", "IRQ10 served, vector 72"}));

  trace::install(0, record);
  pics.setIrq(5, true);
  io::outb(kPicMasterData, 0x00);
  pics.acknowledge();
  EXPECT_EQ(take(), Lines{}) << "off, nothing is formatted";
}

// A line that carries no data; only its modem inputs matter here.
class Line : public SerialLine {
 public:
  bool receiveReady() const override { return false; }
  std::uint8_t receive() override { return 0; }
  void transmitOutOfLine(std::uint8_t) override {}
  ModemInputs modemInputs() const override { return inputs; }
  void setModemOutputs(bool, bool) override {}
  ModemInputs inputs{true, true, false, true};
};

TEST_F(ChipTraceTest, TheUartShowsItsModemLinesAndSettingsWithWhatMoved) {
  Line line;
  Uart16550 uart(UartVariant::k16550A);
  uart.claimPorts(0x2F8);
  traceOnly(trace::Category::kUart);
  // Tracing is already on, so attaching the line shows its inputs as risen.
  uart.attachLine(&line);
  io::outb(0x2F8 + MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  // While DLAB is set, the next two writes go to the divisor, low byte then high. Nothing is
  // traced until the LCR write that closes the latch, which reports it all at once: 115200 / 12 is
  // 9600.
  io::outb(0x2F8 + LCR, LCR_DLAB);
  io::outb(0x2F8 + THR, 12);
  io::outb(0x2F8 + IER, 0);
  io::outb(0x2F8 + LCR, 0x1B);
  io::outb(0x2F8 + FCR, FCR_ENABLE | FCR_CLEAR_RX | FCR_TRIGGER_8);
  line.inputs.cts = false;
  uart.lineChanged();
  line.inputs = {};
  uart.lineChanged();
  io::outb(0x2F8 + MCR, MCR_RTS);
  // A plus marks a signal that rose, a minus one that fell, and a bare name one that is on and did
  // not move. CTS is missing from the second drop because it was already off.
  EXPECT_EQ(take(), (Lines{
                        "2F8 MSR CTS+ DSR+ DCD+",
                        "2F8 MCR DTR RTS OUT2+",
                        "2F8 LCR 1B: 8E1, divisor 12 (9600 bps)",
                        "2F8 FCR 83: FIFO on, trigger 8, receive cleared",
                        "2F8 MSR CTS- DSR DCD",
                        "2F8 MSR DSR- DCD-",
                        "2F8 MCR DTR- RTS OUT2-",
                    }));
}

}  // namespace
}  // namespace platform::hw
