// The driver-neutral operations of the port layer, on the UART driver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hw/clock.h"
#include "uart_fixture.h"

namespace serial::testing {
namespace {

// Exercises buffer access, flow control, error reporting, options and closing through a port
// record, then reads the outcome from the record's fields, the global portError and the in-memory
// line. The fixture's helper parks output by dropping CTS, so a test can fill the output ring,
// count it, and compare what was sent after the release. A change to line.inputs is followed by
// service(), which lets the driver see it. Successive calls share portError, so a test reads it
// before the next call replaces it.
class PortLayerTest : public UartFixture {
 protected:
  // A port whose output stays queued: CTS flow control with CTS low.
  PortRecord* heldPort(std::uint16_t outSize) {
    PortRecord* p = open(100, outSize);
    portOptionsOff(p, kOptPartialBlocks);  // on by default
    portEnableFlowControl(p, 50, 20, kFlowTxCts);
    // Flow control is already on when CTS falls, and service() then shows the driver the change,
    // so bytes put afterwards stay in the ring instead of reaching the line.
    line.inputs.cts = false;
    service();
    return p;
  }
  void releaseCts() {
    line.inputs.cts = true;
    service();
  }
};

TEST(NullDriverTest, EveryEntryReportsNoDriver) {
  resetPortLayer();
  PortRecord* p = reinterpret_cast<PortRecord*>(0x1);  // must be set to nil
  portCreate(p, 0, 5000, 5000);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(portError, kPortNoDriver);
  // Cleared so that the code left by the create cannot pass for the one portByteReady must set.
  portError = 0;
  EXPECT_FALSE(portByteReady(nullptr));
  EXPECT_EQ(portError, kPortNoDriver);
  portReportError(nullptr, 12345);
  EXPECT_EQ(portError, 12345);
}

TEST_F(PortLayerTest, GetByteOnEmptyBufferLeavesPlainCode) {
  PortRecord* p = open();
  std::uint8_t b = 0;
  portGetByte(p, b);
  // A failed read still writes the byte, as 0xFF, and its code comes without kReportedOffset.
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(portError, kPortBufferEmpty);
  portPeekByte(p, b, 1);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(portError, kPortBufferEmpty);
}

TEST_F(PortLayerTest, ReceiveErrorsReportedOneAtATime) {
  PortRecord* p = open();
  remoteSends("abc");
  // The errors are planted by hand in the record. Parity goes out with 'a' and its status bits are
  // cleared, the lost-byte count goes out with 'b', and the third read has nothing left to report.
  p->lineStatus |= 0x04;  // parity error
  p->overflowCount = 2;
  std::uint8_t b = 0;
  portGetByte(p, b);
  EXPECT_EQ(b, 'a');
  EXPECT_EQ(portError, kPortParity + kReportedOffset);
  EXPECT_EQ(p->lineStatus & 0x0E, 0);
  portGetByte(p, b);
  EXPECT_EQ(b, 'b');
  EXPECT_EQ(portError, kPortBufferFull + kReportedOffset);
  portGetByte(p, b);
  EXPECT_EQ(portError, 0);
  // First match wins: overrun before framing.
  remoteSends("d");
  // 0x0A is overrun (0x02) together with framing (0x08).
  p->lineStatus |= 0x0A;
  portGetByte(p, b);
  EXPECT_EQ(portError, kPortOverrun + kReportedOffset);
}

TEST_F(PortLayerTest, PutStringChecksRoomUnlessPartial) {
  PortRecord* p = heldPort(10);
  portPutByte(p, '#');
  ASSERT_EQ(portOutputFree(p), 9);
  // Ten bytes against nine free: nothing is queued and the count stays at 1. With partial blocks
  // on, nine go in and the final '9' is dropped, yet the error is still reported.
  portPutString(p, "0123456789");
  EXPECT_EQ(portError, kPortBufferFull + kReportedOffset);
  EXPECT_EQ(portOutputUsed(p), 1);
  portOptionsOn(p, kOptPartialBlocks);
  portPutString(p, "0123456789");
  EXPECT_EQ(portError, kPortBufferFull + kReportedOffset);
  EXPECT_EQ(portOutputUsed(p), 10);
  releaseCts();
  EXPECT_EQ(line.sentText(), "#012345678");
}

TEST_F(PortLayerTest, PutBlockPartialAndAcrossTheRingEnd) {
  PortRecord* p = heldPort(100);
  std::vector<std::uint8_t> block(40, 'x');
  std::uint16_t written = 0;
  portPutBlock(p, block, written);
  ASSERT_EQ(written, 40);
  block.assign(100, 'y');
  portPutBlock(p, block, written);  // 60 free
  EXPECT_EQ(portError, kPortBufferFull + kReportedOffset);
  EXPECT_EQ(written, 0);
  portOptionsOn(p, kOptPartialBlocks);
  // Unlike portPutString, a partial block is no error here: the caller learns of the shortfall
  // from written, 60 out of 100.
  portPutBlock(p, block, written);
  EXPECT_EQ(portError, 0);
  EXPECT_EQ(written, 60);
  EXPECT_EQ(portOutputFree(p), 0);
  portPutBlock(p, {}, written);
  EXPECT_EQ(portError, kPortBadArgument + kReportedOffset);
  releaseCts();
  EXPECT_EQ(line.sentText(), std::string(40, 'x') + std::string(60, 'y'));

  // Head at 0 after the wrap of a full ring; now push it near the end and wrap.
  std::string first = "0123456789012345678901234567890123456789012345678901234567890123456789";
  // These 70 bytes go straight out because CTS is up, which leaves the head at 70. The next 52
  // fill the last 30 places and put 22 at the start of the ring.
  portPutBlock(p, std::vector<std::uint8_t>(first.begin(), first.end()), written);
  line.sent.clear();
  line.inputs.cts = false;
  service();
  std::string second = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  portPutBlock(p, std::vector<std::uint8_t>(second.begin(), second.end()), written);
  ASSERT_EQ(written, second.size());
  EXPECT_LT(p->outHead, p->outTail + 1);  // wrapped
  releaseCts();
  EXPECT_EQ(line.sentText(), second);
}

TEST_F(PortLayerTest, PeekAcrossTheWrap) {
  PortRecord* p = open(10, 10);
  remoteSends("01234567");
  drain(p);
  remoteSends("abcdef");  // tail at 8: wraps after "ab"
  std::uint8_t b = 0;
  for (std::uint16_t n = 1; n <= 6; ++n) {
    // Positions count from 1 and a peek takes nothing out, so the drain at the end still returns
    // all six bytes.
    portPeekByte(p, b, n);
    EXPECT_EQ(b, "abcdef"[n - 1]);
  }
  portPeekByte(p, b, 7);
  EXPECT_EQ(portError, kPortBufferEmpty);
  EXPECT_EQ(drain(p), "abcdef");
}

TEST_F(PortLayerTest, FlowControlArgumentsChecked) {
  PortRecord* p = open(3000, 100);
  portEnableFlowControl(p, 4000, 500, 10);
  EXPECT_EQ(portError, kPortOutOfRange + kReportedOffset);
  EXPECT_EQ(p->rxFlowMask, 0);
  EXPECT_EQ(p->txFlowMask, 0);
  portEnableFlowControl(p, 2000, 500, 0);
  EXPECT_EQ(portError, kPortBadArgument + kReportedOffset);
  // A mark of 9 is refused where 10 is accepted below, and 100/101 puts the low mark above the
  // high one.
  for (auto [high, low] : {std::pair{9, 9}, std::pair{100, 101}, std::pair{100, 9}}) {
    portEnableFlowControl(p, static_cast<std::uint16_t>(high), static_cast<std::uint16_t>(low), 10);
    EXPECT_EQ(portError, kPortOutOfRange + kReportedOffset) << high << "/" << low;
  }
  struct Case {
    std::uint16_t flags;
    std::uint8_t rxMask, rxAsserted, txMask, txExpected;
  };
  // The low four flag bits select lines and the high four invert them. In 0x1B, 0x01 and 0x02
  // select DTR and RTS, 0x08 selects CTS, and 0x10 inverts DTR, so the asserted value is 0x02
  // within mask 0x03.
  for (const Case c : {Case{0x0A, 0x02, 0x02, 0x10, 0x10}, Case{0x05, 0x01, 0x01, 0x20, 0x20},
                       Case{0xFF, 0x03, 0x00, 0x30, 0x00}, Case{0x1B, 0x03, 0x02, 0x10, 0x10}}) {
    portEnableFlowControl(p, 3000, 10, c.flags);
    EXPECT_EQ(portError, 0);
    EXPECT_EQ(p->rxFlowMask, c.rxMask) << c.flags;
    EXPECT_EQ(p->rxFlowAsserted, c.rxAsserted) << c.flags;
    EXPECT_EQ(p->txFlowMask, c.txMask) << c.flags;
    EXPECT_EQ(p->txFlowExpected, c.txExpected) << c.flags;
  }
  portSetFlowControl(p, false, 0, 0, 0);
  EXPECT_EQ(portFlowState(p), kFlowOff);
}

TEST_F(PortLayerTest, FlushReleasesAHeldRemote) {
  PortRecord* p = open(100, 100);
  portEnableFlowControl(p, 20, 10, kFlowRxRts);
  remoteSends(std::string(30, 'z'));
  EXPECT_FALSE(line.rts);
  const std::uint16_t overflow = p->overflowCount;
  // RTS fell past the 20-byte mark. A flush makes no reads that would cross the low mark, so it
  // has to raise RTS itself or the remote would stay held.
  portFlushInput(p);
  EXPECT_EQ(p->inCount, 0);
  EXPECT_EQ(p->rxHeld, 0);
  EXPECT_TRUE(line.rts);
  EXPECT_EQ(p->overflowCount, overflow);
}

TEST_F(PortLayerTest, CloseOfNilDoesNothing) {
  PortRecord* p = nullptr;
  portError = 77;
  portClose(p);
  EXPECT_EQ(portError, 0);
}

bool abortNow() {
  return true;
}

TEST_F(PortLayerTest, DrainTimesOutOrAborts) {
  platform::hw::useTestClock({});
  PortRecord* p = heldPort(100);
  portPutByte(p, 'q');
  struct Case {
    bool abort, plain;
    std::uint16_t code;
  };
  // 2923 is the timeout and 2926 the abort; without plainErrorCodes both carry 10000 more. The
  // byte stays queued either way, so a later drain can still finish.
  for (const Case c : {Case{false, false, 12923}, Case{true, false, 12926}, Case{false, true, 2923},
                       Case{true, true, 2926}}) {
    p->plainErrorCodes = c.plain ? 1 : 0;
    portSetAbortCheck(
        p, c.abort ? abortNow : [] { return false; });
    portDrainOutput(p, 10);
    EXPECT_EQ(portError, c.code);
    EXPECT_EQ(p->outCount, 1);  // still queued
  }
  p->plainErrorCodes = 0;
  portSetAbortCheck(p, [] { return false; });
  releaseCts();
  portDrainOutput(p, 10);
  EXPECT_EQ(portError, 0);
  // The clock outlives this test, so the host clock is put back for the ones that follow.
  platform::hw::useHostClock();
}

TEST_F(PortLayerTest, PlainErrorCodes) {
  PortRecord* p = heldPort(10);
  p->plainErrorCodes = 1;
  for (int i = 0; i < 10; ++i) portPutByte(p, 'f');
  EXPECT_EQ(portError, 0);
  portPutByte(p, 'f');
  EXPECT_EQ(portError, kPortBufferFull);
  portReportError(p, 19915);
  EXPECT_EQ(portError, 9915);
}

TEST_F(PortLayerTest, OptionBitsKeepTheInternalBit) {
  PortRecord* p = open();
  EXPECT_EQ(p->options, kOptCreateDefault);
  portOptionsOn(p, 0x1000 | kOptPartialBlocks);
  EXPECT_EQ(p->options, kOptCreateDefault | kOptPartialBlocks);
  p->options |= kOptSecondPic;
  portOptionsOff(p, 0xFFFF);
  EXPECT_EQ(p->options, kOptSecondPic);
  EXPECT_TRUE(portOptionsAreOn(p, kOptSecondPic));
  // The query wants all the given bits on; bit 1 was just cleared, so having kOptSecondPic alone
  // is not enough.
  EXPECT_FALSE(portOptionsAreOn(p, kOptSecondPic | 1));
}

TEST_F(PortLayerTest, DtrAndRtsSetSeparately) {
  PortRecord* p = open();
  portSetDtr(p, false);
  EXPECT_FALSE(line.dtr);
  EXPECT_TRUE(line.rts);
  portSetRts(p, false);
  portSetDtr(p, true);
  EXPECT_TRUE(line.dtr);
  EXPECT_FALSE(line.rts);
  // OUT2 must survive both setters, since on a PC it gates the UART's interrupt line.
  EXPECT_EQ(uart->mcr(), platform::hw::MCR_OUT2 | platform::hw::MCR_DTR);
}

TEST_F(PortLayerTest, CloseAllPortsJoinsTheExitChain) {
  PortRecord* p = open();
  ASSERT_EQ(portTable[0], p);
  closeAllPorts();
  EXPECT_EQ(portTable[0], nullptr);
  EXPECT_FALSE(isrSlotBusy(1));
}

}  // namespace
}  // namespace serial::testing
