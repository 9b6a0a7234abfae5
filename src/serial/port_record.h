#pragma once
// One open serial port: its buffers, counters, line settings and the
// status images that interrupt service keeps.

#include <cstdint>

#include "platform/cpu/vectors.h"

namespace serial {

struct PortRecord;

// Option bits of PortRecord::options.
inline constexpr std::uint16_t kOptDefault1 = 0x0001;
inline constexpr std::uint16_t kOptDefault2 = 0x0002;
inline constexpr std::uint16_t kOptPartialBlocks = 0x0004;     // block output may be partial
inline constexpr std::uint16_t kOptRestoreUart = 0x0010;       // close restores the saved UART
inline constexpr std::uint16_t kOptDropLinesOnClose = 0x0020;  // close writes MCR := 0
inline constexpr std::uint16_t kOptRaiseLinesOnOpen = 0x0040;  // open raises DTR and RTS
inline constexpr std::uint16_t kOptSecondPic = 0x1000;         // internal: IRQ on the slave 8259
inline constexpr std::uint16_t kOptInternalMask = 0x1000;
inline constexpr std::uint16_t kOptCreateDefault = 0x0077;

// Parity codes.
inline constexpr std::uint8_t kParityNone = 0;
inline constexpr std::uint8_t kParityOdd = 1;
inline constexpr std::uint8_t kParityEven = 2;
inline constexpr std::uint8_t kParityMark = 3;
inline constexpr std::uint8_t kParitySpace = 4;

// The UART's registers and the port's interrupt vector as found when the
// port was created.
struct UartState {
  std::uint8_t ier = 0;
  std::uint8_t mcr = 0;
  std::uint8_t lcr = 0;
  std::uint8_t divisorLow = 0;
  std::uint8_t divisorHigh = 0;
  std::uint8_t fifoState = 0;  // IIR after the probe; used on a 16550A only
  platform::cpu::InterruptHandler oldVector = nullptr;
};

using PortCloseProc = void (*)(PortRecord*& port);
using PortAbortCheck = bool (*)();

struct PortRecord {
  std::uint16_t baseAddress = 0;
  std::uint16_t options = 0;
  std::uint16_t inSize = 0;
  std::uint16_t inCount = 0;
  std::uint16_t outSize = 0;
  std::uint16_t outCount = 0;
  std::uint16_t overflowCount = 0;
  std::uint16_t flowHighMark = 0;
  std::uint16_t flowLowMark = 0;
  std::int32_t baud = 0;
  std::uint8_t* inStart = nullptr;
  std::uint8_t* inHead = nullptr;
  std::uint8_t* inTail = nullptr;
  std::uint8_t* inEnd = nullptr;
  std::uint8_t* outStart = nullptr;
  std::uint8_t* outHead = nullptr;
  std::uint8_t* outTail = nullptr;
  std::uint8_t* outEnd = nullptr;
  std::uint8_t portIndex = 0;
  std::uint8_t irqVector = 0;
  std::uint8_t irq = 0;
  std::uint8_t tableSlot = 0;
  std::uint8_t isrSlot = 0;
  std::uint8_t modemStatus = 0;
  std::uint8_t mcrShadow = 0;
  std::uint8_t lineStatus = 0;
  std::uint8_t lcrShadow = 0;
  std::uint8_t txIdle = 0;
  std::uint8_t txArmed = 0;
  std::uint8_t skipIerRearm = 0;
  std::uint8_t parity = 0;
  std::uint8_t dataBits = 0;
  std::uint8_t stopBits = 0;
  std::uint8_t txHeld = 0;
  std::uint8_t txFlowExpected = 0;
  std::uint8_t txFlowMask = 0;
  std::uint8_t rxFlowAsserted = 0;
  std::uint8_t rxFlowMask = 0;
  std::uint8_t rxHeld = 0;
  std::uint8_t plainErrorCodes = 0;
  PortCloseProc closeProc = nullptr;
  PortAbortCheck abortCheck = nullptr;
  UartState savedUart;
};

}  // namespace serial
