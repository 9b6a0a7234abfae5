// A remote call: start-up opens the caller's port on a virtual UART where
// the board's configuration puts it, and shutdown drains what the UART is
// still sending before it closes the port with the line kept up for the
// board (or dropped after the sysop's hang-up).

#include <gtest/gtest.h>

#include "door/io/caller_port.h"
#include "remote_fixture.h"

namespace door::core {
using session::BbsConfig;
using session::DropRecord;
using session::session;

namespace {

using namespace door::core::testing;

class RemoteShutdown : public RemoteDoor {
 protected:
  bool drainNoteShown() const {
    return console::snapshotText().find("Draining Out Buffer...") != std::string::npos;
  }

  void writeBoard(std::uint8_t comPort, std::uint8_t irq, std::uint16_t base) {
    DropRecord drop = localCaller(30);
    drop.setLocalFlag(false);
    drop.setComPort(comPort);
    board.write("PCEDOOR.DA0", toString(drop));
    BbsConfig config = boardConfig();
    config.setPortIrq(irq);
    config.setPortBase(base);
    board.write("EXPRESS.CF0", toString(config));
  }

};

TEST_F(RemoteShutdown, BoardConfigurationPlacesThePortWhenBothValuesAreGiven) {
  struct Case {
    std::uint8_t irq;
    std::uint16_t base;
    serial::PortResource expected;
  };
  constexpr serial::PortResource kCom2Default = serial::kDefaultResources[1];
  for (const Case c : {Case{5, 0x2E8, {0x2E8, 5, 0x0D}}, Case{10, 0x2E8, {0x2E8, 10, 0x72}},
                       Case{5, 0, kCom2Default}, Case{0, 0x2E8, kCom2Default},
                       // IRQ 1 is the keyboard's and there is no IRQ 16.
                       Case{1, 0x2E8, kCom2Default}, Case{16, 0x2E8, kCom2Default}}) {
    SCOPED_TRACE(::testing::Message() << int{c.irq} << " " << std::hex << c.base);
    TearDown();
    SetUp();
    platform::hw::machine().removeSerialPort(0);
    uart_ = &app::plugSerialCard(1, platform::hw::UartVariant::k16550A, &line);
    writeBoard(2, c.irq, c.base);
    start();
    const serial::PortResource used = serial::portResources()[1];
    EXPECT_EQ(used.base, c.expected.base);
    EXPECT_EQ(used.irq, c.expected.irq);
    EXPECT_EQ(used.vector, c.expected.vector);
    ASSERT_NE(io::callerPort, nullptr);
    EXPECT_EQ(io::callerPort->baseAddress, c.expected.base);
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    EXPECT_EQ(endProgram(), 0);
  }
}

// Port creation puts COM3 and COM4 on the machine's standard places
// whatever the board says; the card follows, so the port still opens.
TEST_F(RemoteShutdown, BoardGivenResourcesOnCom3AndCom4OpenAtTheStandardPlace) {
  for (const std::uint8_t com : {std::uint8_t{3}, std::uint8_t{4}}) {
    SCOPED_TRACE(int{com});
    TearDown();
    SetUp();
    platform::hw::machine().removeSerialPort(0);
    uart_ = &app::plugSerialCard(com - 1, platform::hw::UartVariant::k16550A, &line);
    writeBoard(com, 5, 0x2A00);
    start();
    const serial::PortResource expected = com == 3 ? serial::kIsaCom3 : serial::kIsaCom4;
    ASSERT_NE(io::callerPort, nullptr);
    EXPECT_EQ(io::callerPort->baseAddress, expected.base);
    EXPECT_EQ(platform::hw::machine().placement(com - 1).base, expected.base);
    EXPECT_EQ(platform::hw::machine().placement(com - 1).irq, expected.irq);
    EXPECT_TRUE(line.dtr);
    EXPECT_EQ(endProgram(), 0);
  }
}

TEST_F(RemoteShutdown, NoCarrierRightAfterOpeningEndsWith99) {
  line.inputs.dcd = false;
  EXPECT_EQ(startAndExit({}), 99);
  const std::string screen = console::snapshotText();
  EXPECT_NE(screen.find("No carrier..."), std::string::npos);
  EXPECT_NE(screen.find("Error code: 99"), std::string::npos);

  // Without carrier checking the door starts all the same.
  TearDown();
  SetUp();
  line.inputs.dcd = false;
  start({"/C"});
  EXPECT_NE(io::callerPort, nullptr);
}

TEST_F(RemoteShutdown, SysopHangUpDropsTheLineAtClose) {
  start();
  ASSERT_TRUE(line.dtr);
  int code = -1;
  try {
    io::sysopHangUp();
  } catch (const dos::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 96);
  EXPECT_EQ(io::callerPort, nullptr);
  EXPECT_FALSE(line.dtr);
  EXPECT_FALSE(line.rts);
}

TEST_F(RemoteShutdown, SysopHangUpInLocalModeOnlyEnds) {
  start({"/L"});
  int code = -1;
  try {
    io::sysopHangUp();
  } catch (const dos::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 96);
}

TEST_F(RemoteShutdown, DrainsWhileTheUartIsStillSending) {
  start();
  ASSERT_FALSE(session().localMode);
  EXPECT_TRUE(session().carrierCheck);
  ASSERT_NE(io::callerPort, nullptr);

  line.setPendingOutput(true);
  EXPECT_EQ(endProgram(), 0);
  EXPECT_TRUE(drainNoteShown());
  EXPECT_EQ(io::callerPort, nullptr);
  // Closed with the line left up for the board.
  EXPECT_TRUE(line.dtr);
}

TEST_F(RemoteShutdown, ClosesAtOnceWhenEverythingWasSent) {
  start();
  EXPECT_EQ(endProgram(), 0);
  EXPECT_FALSE(drainNoteShown());
  EXPECT_EQ(io::callerPort, nullptr);
}

TEST_F(RemoteShutdown, NoDrainWithoutCarrier) {
  start();
  line.inputs.dcd = false;
  uart_->lineChanged();  // as the line's listener passes it on
  platform::cpu::deliverInterrupts();
  line.setPendingOutput(true);
  EXPECT_EQ(endProgram(99), 99);
  EXPECT_FALSE(drainNoteShown());
  EXPECT_EQ(io::callerPort, nullptr);
}

TEST_F(RemoteShutdown, LocalSwitchKeepsThePortShut) {
  start({"/L"});
  EXPECT_TRUE(session().localMode);
  EXPECT_FALSE(session().carrierCheck);
  EXPECT_EQ(io::callerPort, nullptr);
  line.setPendingOutput(true);
  EXPECT_EQ(endProgram(), 0);
  EXPECT_FALSE(drainNoteShown());
}

}  // namespace
}  // namespace door::core
