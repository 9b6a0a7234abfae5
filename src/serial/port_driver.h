/*
 * Separates the port operations from whichever driver carries them out. Callers reach the hardware
 * through the function pointers in portDriver, and a driver takes over by assigning a complete
 * PortDriver to it. The table holds no port state of its own: what belongs to one port travels in
 * the PortRecord argument. The flag and result constants below are the vocabulary that callers and
 * drivers share for flow control.
 */
#pragma once
// The PortDriver table: 26 procedure entries through which every port
// operation is called. A driver fills all of them when it is installed;
// until then the null driver's entries report kPortNoDriver.

#include <cstdint>

#include "serial/port_record.h"

namespace serial {

// Open, create and close take the record pointer by reference because they change it: the UART
// driver sets it on success and nulls it on failure or close.
struct PortDriver {
  // 0
  void (*portOpen)(PortRecord*& port, std::uint8_t index, std::int32_t baud, std::uint8_t parity,
                   std::uint8_t dataBits, std::uint8_t stopBits, std::uint16_t inSize,
                   std::uint16_t outSize, std::uint16_t options);
  // 1
  void (*portCreate)(PortRecord*& port, std::uint8_t index, std::uint16_t inSize,
                     std::uint16_t outSize);
  // 2
  void (*portClose)(PortRecord*& port);
  // 3
  void (*portSetLine)(PortRecord* port, std::int32_t baud, std::uint8_t parity,
                      std::uint8_t dataBits, std::uint8_t stopBits);
  // 4
  void (*portGetLine)(PortRecord* port, std::int32_t& baud, std::uint8_t& parity,
                      std::uint8_t& dataBits, std::uint8_t& stopBits, bool fromHardware);
  // 5
  void (*portSetModemLines)(PortRecord* port, bool dtr, bool rts);
  // 6
  void (*portGetModemLines)(PortRecord* port, bool& dtr, bool& rts);
  // 7
  void (*portGetByte)(PortRecord* port, std::uint8_t& byte);
  // 8
  void (*portPeekByte)(PortRecord* port, std::uint8_t& byte, std::uint16_t position);
  // 9
  void (*portPutByte)(PortRecord* port, std::uint8_t byte);
  // 10
  void (*portStartTransmit)(PortRecord* port);
  // 11
  bool (*portByteReady)(PortRecord* port);
  // 12
  bool (*portCanSend)(PortRecord* port);
  // 13
  void (*portSendBreak)(PortRecord* port);
  // 14
  void (*portActivate)(PortRecord* port, bool installVector);
  // 15
  void (*portDeactivate)(PortRecord* port, bool restoreVector);
  // 16
  void (*portSaveUart)(PortRecord* port, UartState& state);
  // 17
  void (*portRestoreUart)(PortRecord* port, const UartState& state);
  // 18
  void (*portReportError)(PortRecord* port, std::uint16_t code);
  // 19
  std::uint8_t (*portLineStatus)(PortRecord* port);
  // 20
  std::uint8_t (*portModemStatus)(PortRecord* port);
  // 21
  void (*portSetFlowControl)(PortRecord* port, bool enable, std::uint16_t highMark,
                             std::uint16_t lowMark, std::uint16_t flags);
  // 22
  std::uint8_t (*portFlowState)(PortRecord* port);
  // 23
  void (*portBufferStatus)(PortRecord* port, std::uint16_t& inFree, std::uint16_t& outFree,
                           std::uint16_t& inUsed, std::uint16_t& outUsed);
  // 24
  void (*portFlush)(PortRecord* port, bool input, bool output);
  // 25
  void (*portSetResources)(std::uint8_t index, std::uint16_t base, std::uint8_t irq,
                           std::uint8_t vector);
};

// Must match the number of pointers in PortDriver, whose entries are numbered 0 to 25.
inline constexpr int kPortDriverSlots = 26;

// The one table of the program.
extern PortDriver portDriver;

// The null driver: every entry reports kPortNoDriver, except
// portReportError, which always works.
PortDriver nullPortDriver();

// Flag word of portSetFlowControl.
inline constexpr std::uint16_t kFlowRxDtr = 0x01;
// May be joined with kFlowRxDtr; both lines then switch together when the input buffer reaches its
// high mark.
inline constexpr std::uint16_t kFlowRxRts = 0x02;
// Queued output waits while DSR differs from the expected level.
inline constexpr std::uint16_t kFlowTxDsr = 0x04;
// The same for CTS; with both flags set, both lines must match before a byte goes out. Hardware
// handshake with RTS and CTS is kFlowRxRts | kFlowTxCts, 0x02 | 0x08 = 0x0A.
inline constexpr std::uint16_t kFlowTxCts = 0x08;
// Qualifies kFlowRxDtr and has no effect without it: the line is low when the remote may send.
inline constexpr std::uint16_t kFlowDtrActiveLow = 0x10;
// The same qualifier for kFlowRxRts.
inline constexpr std::uint16_t kFlowRtsActiveLow = 0x20;
// Qualifies kFlowTxDsr: sending is allowed while DSR is low instead of high.
inline constexpr std::uint16_t kFlowDsrExpectedLow = 0x40;
// The same qualifier for kFlowTxCts.
inline constexpr std::uint16_t kFlowCtsExpectedLow = 0x80;

// portFlowState results.
inline constexpr std::uint8_t kFlowOff = 0;
// Flow control is on and data may move both ways.
inline constexpr std::uint8_t kFlowNothingHeld = 1;
// Our output is waiting for the remote's DSR or CTS.
inline constexpr std::uint8_t kFlowTxHeld = 2;
// We have told the remote to stop, because our input buffer filled to the high mark.
inline constexpr std::uint8_t kFlowRemoteHeld = 3;
// Both of the two states above at once.
inline constexpr std::uint8_t kFlowBothHeld = 4;

}  // namespace serial
