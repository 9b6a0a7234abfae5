#pragma once
// The port layer: the driver-neutral way the rest of the program uses a
// serial line. Every table operation is called through portDriver; the
// operations below are built only on the table.

#include <cstdint>
#include <span>

#include "base/counted_string.h"
#include "serial/port_driver.h"
#include "serial/port_error.h"
#include "serial/port_record.h"
#include "timing/timer.h"

namespace serial {

// At most this many port-table entries; only the first four are ever used.
inline constexpr int kPortTableSize = 36;

// The port table: entry j (1..36) is portTable[j - 1].
extern PortRecord* portTable[kPortTableSize];

// Start-up: the shared utilities, the host lines of the COM ports
// (DOOR_COM<n>), then the null driver into every slot, the port table
// emptied and closeAllPorts joined to the exit chain.
void initPortLayer();

// The exit handler: closes every port still in the table through its
// record's closeProc.
void closeAllPorts();

// Tests: null driver, empty table, portError 0 (records still in the table
// are freed through their closeProc first).
void resetPortLayer();

// --- The table entries, called through portDriver ---

inline void portOpen(PortRecord*& p, std::uint8_t index, std::int32_t baud, std::uint8_t parity,
                     std::uint8_t dataBits, std::uint8_t stopBits, std::uint16_t inSize,
                     std::uint16_t outSize, std::uint16_t options) {
  portDriver.portOpen(p, index, baud, parity, dataBits, stopBits, inSize, outSize, options);
}
inline void portCreate(PortRecord*& p, std::uint8_t index, std::uint16_t inSize,
                       std::uint16_t outSize) {
  portDriver.portCreate(p, index, inSize, outSize);
}
inline void portClose(PortRecord*& p) {
  portDriver.portClose(p);
}
inline void portSetLine(PortRecord* p, std::int32_t baud, std::uint8_t parity,
                        std::uint8_t dataBits, std::uint8_t stopBits) {
  portDriver.portSetLine(p, baud, parity, dataBits, stopBits);
}
inline void portGetLine(PortRecord* p, std::int32_t& baud, std::uint8_t& parity,
                        std::uint8_t& dataBits, std::uint8_t& stopBits, bool fromHardware) {
  portDriver.portGetLine(p, baud, parity, dataBits, stopBits, fromHardware);
}
inline void portSetModemLines(PortRecord* p, bool dtr, bool rts) {
  portDriver.portSetModemLines(p, dtr, rts);
}
inline void portGetModemLines(PortRecord* p, bool& dtr, bool& rts) {
  portDriver.portGetModemLines(p, dtr, rts);
}
inline void portGetByte(PortRecord* p, std::uint8_t& byte) {
  portDriver.portGetByte(p, byte);
}
inline void portPeekByte(PortRecord* p, std::uint8_t& byte, std::uint16_t position) {
  portDriver.portPeekByte(p, byte, position);
}
inline void portPutByte(PortRecord* p, std::uint8_t byte) {
  portDriver.portPutByte(p, byte);
}
inline void portStartTransmit(PortRecord* p) {
  portDriver.portStartTransmit(p);
}
inline bool portByteReady(PortRecord* p) {
  return portDriver.portByteReady(p);
}
inline bool portCanSend(PortRecord* p) {
  return portDriver.portCanSend(p);
}
inline void portSendBreak(PortRecord* p) {
  portDriver.portSendBreak(p);
}
inline void portActivate(PortRecord* p, bool installVector) {
  portDriver.portActivate(p, installVector);
}
inline void portDeactivate(PortRecord* p, bool restoreVector) {
  portDriver.portDeactivate(p, restoreVector);
}
inline void portSaveUart(PortRecord* p, UartState& s) {
  portDriver.portSaveUart(p, s);
}
inline void portRestoreUart(PortRecord* p, const UartState& s) {
  portDriver.portRestoreUart(p, s);
}
inline void portReportError(PortRecord* p, std::uint16_t code) {
  portDriver.portReportError(p, code);
}
inline std::uint8_t portLineStatus(PortRecord* p) {
  return portDriver.portLineStatus(p);
}
inline std::uint8_t portModemStatus(PortRecord* p) {
  return portDriver.portModemStatus(p);
}
inline void portSetFlowControl(PortRecord* p, bool enable, std::uint16_t high, std::uint16_t low,
                               std::uint16_t flags) {
  portDriver.portSetFlowControl(p, enable, high, low, flags);
}
inline std::uint8_t portFlowState(PortRecord* p) {
  return portDriver.portFlowState(p);
}
inline void portBufferStatus(PortRecord* p, std::uint16_t& inFree, std::uint16_t& outFree,
                             std::uint16_t& inUsed, std::uint16_t& outUsed) {
  portDriver.portBufferStatus(p, inFree, outFree, inUsed, outUsed);
}
inline void portFlush(PortRecord* p, bool input, bool output) {
  portDriver.portFlush(p, input, output);
}
inline void portSetResources(std::uint8_t index, std::uint16_t base, std::uint8_t irq,
                             std::uint8_t vector) {
  portDriver.portSetResources(index, base, irq, vector);
}

// The portReportError of every driver: portError := code, kept modulo
// 10000 when the port asks for plain codes.
void reportPortError(PortRecord* p, std::uint16_t code);

// --- Operations built on the table ---

void portPutString(PortRecord* p, const base::CountedString<255>& text);
void portPutBlock(PortRecord* p, std::span<const std::uint8_t> block, std::uint16_t& written);
void portFlushInput(PortRecord* p);
void portFlushOutput(PortRecord* p);
std::uint16_t portOutputUsed(PortRecord* p);
std::uint16_t portOutputFree(PortRecord* p);
// Waits, in the host poll, until the output buffer is empty, the ticks have
// passed (12923) or the abort check fires (12926).
void portDrainOutput(PortRecord* p, std::uint16_t ticks);
void portEnableFlowControl(PortRecord* p, std::uint16_t high, std::uint16_t low,
                           std::uint16_t flags);
void portSetDtr(PortRecord* p, bool on);
void portSetRts(PortRecord* p, bool on);
bool portTransmitterEmpty(PortRecord* p);
void portSetAbortCheck(PortRecord* p, PortAbortCheck check);
void portOptionsOn(PortRecord* p, std::uint16_t bits);
void portOptionsOff(PortRecord* p, std::uint16_t bits);
bool portOptionsAreOn(PortRecord* p, std::uint16_t bits);
bool portTimedOutOrAborted(PortRecord* p, const timing::Timer& timer);

// Modem status bits (MSR) that the door tests.
inline constexpr std::uint8_t kModemStatusDcd = 0x80;
// Line status bit: transmitter completely empty.
inline constexpr std::uint8_t kLineStatusTemt = 0x40;

std::uint8_t portCheckModemStatus(PortRecord* p, std::uint8_t keepMask);
// portCheckModemStatus with keep mask 0xFF, DCD set. A driver's
// portModemStatus is the image interrupt service keeps, so taking it into
// that image again changes nothing: one read, no section. Inline, since a
// display asks before every byte it sends.
inline bool portCarrier(PortRecord* p) {
  return (portModemStatus(p) & kModemStatusDcd) != 0;
}

}  // namespace serial
