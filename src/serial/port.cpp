/*
 * Holds the state of the port layer and the operations built on the driver table. The inline
 * wrappers of the header go through portDriver, which holds the null driver until a real one is
 * installed, so a call made too early ends in an error code, not a jump through a null pointer.
 * The put operations check the room, queue bytes and start the transmitter, after which interrupt
 * service empties the ring. Results come back through the shared portError, so a caller must read
 * it before the next port call replaces it.
 */
#include "serial/port.h"

#include <algorithm>

#include "platform/bios/idle.h"
#include "platform/cpu/interrupts.h"
#include "platform/dos/process.h"
#include "serial/port_ring.h"

namespace serial {

std::uint16_t portError = 0;
PortRecord* portTable[kPortTableSize] = {};

namespace {

using platform::cpu::InterruptGuard;

// Sets the code directly, without kReportedOffset, so it reads 8905 and needs no port record.
void noDriver() {
  portError = kPortNoDriver;
}

}  // namespace

// A null p is allowed and keeps the code as given. With plainErrorCodes set, 12921 is stored as
// 2921.
void reportPortError(PortRecord* p, std::uint16_t code) {
  portError = code;
  if (p != nullptr && p->plainErrorCodes != 0) portError = plainCode(portError);
}

// Fills each slot the wrappers call. Byte and count outputs get a defined value (0xFF or 0), while
// the line settings and modem lines a caller passes in are left as they were.
PortDriver nullPortDriver() {
  PortDriver d{};
  d.portOpen = [](PortRecord*& p, std::uint8_t, std::int32_t, std::uint8_t, std::uint8_t,
                  std::uint8_t, std::uint16_t, std::uint16_t, std::uint16_t) {
    p = nullptr;
    noDriver();
  };
  d.portCreate = [](PortRecord*& p, std::uint8_t, std::uint16_t, std::uint16_t) {
    p = nullptr;
    noDriver();
  };
  d.portClose = [](PortRecord*&) { noDriver(); };
  d.portSetLine = [](PortRecord*, std::int32_t, std::uint8_t, std::uint8_t, std::uint8_t) {
    noDriver();
  };
  d.portGetLine = [](PortRecord*, std::int32_t&, std::uint8_t&, std::uint8_t&, std::uint8_t&,
                     bool) { noDriver(); };
  d.portSetModemLines = [](PortRecord*, bool, bool) { noDriver(); };
  d.portGetModemLines = [](PortRecord*, bool&, bool&) { noDriver(); };
  d.portGetByte = [](PortRecord*, std::uint8_t& byte) {
    byte = 0xFF;
    noDriver();
  };
  d.portPeekByte = [](PortRecord*, std::uint8_t& byte, std::uint16_t) {
    byte = 0xFF;
    noDriver();
  };
  d.portPutByte = [](PortRecord*, std::uint8_t) { noDriver(); };
  d.portStartTransmit = [](PortRecord*) { noDriver(); };
  d.portByteReady = [](PortRecord*) {
    noDriver();
    return false;
  };
  d.portCanSend = [](PortRecord*) {
    noDriver();
    return false;
  };
  d.portSendBreak = [](PortRecord*) { noDriver(); };
  d.portActivate = [](PortRecord*, bool) { noDriver(); };
  d.portDeactivate = [](PortRecord*, bool) { noDriver(); };
  d.portSaveUart = [](PortRecord*, UartState&) { noDriver(); };
  d.portRestoreUart = [](PortRecord*, const UartState&) { noDriver(); };
  // The real reporter, not a stub, so codes raised by the operations below still reach portError.
  d.portReportError = reportPortError;
  d.portLineStatus = [](PortRecord*) -> std::uint8_t {
    noDriver();
    return 0;
  };
  d.portModemStatus = [](PortRecord*) -> std::uint8_t {
    noDriver();
    return 0;
  };
  d.portSetFlowControl = [](PortRecord*, bool, std::uint16_t, std::uint16_t, std::uint16_t) {
    noDriver();
  };
  d.portFlowState = [](PortRecord*) -> std::uint8_t {
    noDriver();
    return 0;
  };
  d.portBufferStatus = [](PortRecord*, std::uint16_t& a, std::uint16_t& b, std::uint16_t& c,
                          std::uint16_t& e) {
    a = b = c = e = 0;
    noDriver();
  };
  d.portFlush = [](PortRecord*, bool, bool) { noDriver(); };
  d.portSetResources = [](std::uint8_t, std::uint16_t, std::uint8_t, std::uint8_t) { noDriver(); };
  return d;
}

// Filled before any code runs, so the table is never empty.
PortDriver portDriver = nullPortDriver();

void initPortLayer() {
  portDriver = nullPortDriver();
  std::fill(std::begin(portTable), std::end(portTable), nullptr);
  portError = kPortOk;
  platform::dos::installExitHandler(closeAllPorts);
}

void closeAllPorts() {
  for (PortRecord*& entry : portTable) {
    if (entry != nullptr && entry->closeProc != nullptr) {
      // The entry is passed by reference and the close procedure may null it and free the record,
      // so the pointer is fetched first.
      PortCloseProc close = entry->closeProc;
      close(entry);
    }
    entry = nullptr;
  }
}

void resetPortLayer() {
  closeAllPorts();
  portDriver = nullPortDriver();
  portError = kPortOk;
}

void portPutString(PortRecord* p, const base::CountedString<255>& text) {
  portError = kPortOk;
  const auto length = static_cast<std::uint16_t>(text.size());
  // Without kOptPartialBlocks the string goes in whole or not at all: 40 characters with 30 free
  // report 12921 and queue nothing. With it, bytes go in until portPutByte fails, and those
  // already queued stay.
  if (!portOptionsAreOn(p, kOptPartialBlocks) && portOutputFree(p) < length) {
    portReportError(p, kPortBufferFull + kReportedOffset);
    return;
  }
  for (char c : text.view()) {
    portPutByte(p, static_cast<std::uint8_t>(c));
    if (portError != kPortOk) return;
  }
}

void portPutBlock(PortRecord* p, std::span<const std::uint8_t> block, std::uint16_t& written) {
  portError = kPortOk;
  written = 0;
  if (block.empty()) {
    portReportError(p, kPortBadArgument + kReportedOffset);
    return;
  }
  const std::uint16_t free = portOutputFree(p);
  if (!portOptionsAreOn(p, kOptPartialBlocks) && free < block.size()) {
    portReportError(p, kPortBufferFull + kReportedOffset);
    return;
  }
  // The minimum is at most free, so the cast cannot lose bits. With partial blocks on, 500 bytes
  // and 200 free queue 200.
  const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(block.size(), free));
  // A full ring reports nothing here; the caller learns it from written being 0.
  if (length == 0) return;
  {
    // Interrupt service changes outCount too, so filling the ring and starting the transmitter
    // share one section.
    InterruptGuard guard;
    outRingPutBlock(p, block.first(length));
    portStartTransmit(p);
  }
  written = length;
}

void portFlushInput(PortRecord* p) {
  portFlush(p, true, false);
}
void portFlushOutput(PortRecord* p) {
  portFlush(p, false, true);
}

std::uint16_t portOutputUsed(PortRecord* p) {
  std::uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  portBufferStatus(p, inFree, outFree, inUsed, outUsed);
  return outUsed;
}

std::uint16_t portOutputFree(PortRecord* p) {
  std::uint16_t inFree = 0, outFree = 0, inUsed = 0, outUsed = 0;
  portBufferStatus(p, inFree, outFree, inUsed, outUsed);
  return outFree;
}

bool portTimedOutOrAborted(PortRecord* p, const timing::Timer& timer) {
  // Leaves a plain code in portError; portDrainOutput adds the offset. The timer is asked first,
  // so a time-out wins over an abort.
  if (timing::timerExpired(timer)) {
    portError = kPortTimeout;
    return true;
  }
  if (p->abortCheck != nullptr && p->abortCheck()) {
    portError = kPortAborted;
    return true;
  }
  return false;
}

void portDrainOutput(PortRecord* p, std::uint16_t ticks) {
  portError = kPortOk;
  timing::Timer timer;
  timing::timerStart(timer, ticks);
  // The wait gives its time to the host: a draining door costs no CPU.
  while (portError == kPortOk && p->outCount != 0 && !portTimedOutOrAborted(p, timer)) {
    platform::bios::idleWait(5);
  }
  // 2923 becomes 12923 here. An empty ring ends the wait with kPortOk, though the UART may still
  // be sending its last byte; portTransmitterEmpty tells that.
  const std::uint16_t code = plainCode(portError);
  if (code == kPortTimeout || code == kPortAborted) {
    portReportError(p, static_cast<std::uint16_t>(code + kReportedOffset));
  }
}

void portEnableFlowControl(PortRecord* p, std::uint16_t high, std::uint16_t low,
                           std::uint16_t flags) {
  portSetFlowControl(p, true, high, low, flags);
}

void portSetDtr(PortRecord* p, bool on) {
  // The driver call sets both lines, so the other one is taken from mcrShadow to keep its level.
  portSetModemLines(p, on, (p->mcrShadow & 0x02) != 0);
}

void portSetRts(PortRecord* p, bool on) {
  portSetModemLines(p, (p->mcrShadow & 0x01) != 0, on);
}

std::uint8_t portCheckModemStatus(PortRecord* p, std::uint8_t keepMask) {
  // An interrupt between the read and the store could add a change that the store would then wipe
  // out. With mask 0xF0, status 0xB1 is kept as 0xB0, yet 0xB1 is returned.
  InterruptGuard guard;
  const std::uint8_t status = portModemStatus(p);
  p->modemStatus = static_cast<std::uint8_t>(status & keepMask);
  return status;
}

bool portTransmitterEmpty(PortRecord* p) {
  return (portLineStatus(p) & kLineStatusTemt) != 0;
}

void portSetAbortCheck(PortRecord* p, PortAbortCheck check) {
  p->abortCheck = check;
}

void portOptionsOn(PortRecord* p, std::uint16_t bits) {
  // Internal bits in the argument are ignored: 0x1008 added to 0x0077 gives 0x007F.
  p->options = static_cast<std::uint16_t>(p->options | (bits & ~kOptInternalMask));
}

void portOptionsOff(PortRecord* p, std::uint16_t bits) {
  p->options = static_cast<std::uint16_t>(p->options & ~(bits & ~kOptInternalMask));
}

bool portOptionsAreOn(PortRecord* p, std::uint16_t bits) {
  // True when all the bits asked for are set, and so also for bits 0.
  return (p->options & bits) == bits;
}

}  // namespace serial
