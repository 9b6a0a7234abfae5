/*
 * Drives 8250-family UARTs by interrupt and fills the driver table with its functions. Creating a
 * port allocates the record and its rings, checks that a chip answers, saves the chip's state,
 * claims a table slot with its interrupt entry point and switches interrupts on. From then on the
 * foreground and interrupt service share the record: received bytes enter the input ring in
 * interrupt service and leave through drvGetByte, while sent bytes enter the output ring and leave
 * one per transmit interrupt. The first byte after an idle spell needs a kick, because an idle
 * transmitter raises no interrupt. Counts and flags that both sides write are changed with
 * interrupts off. Closing runs the steps backwards and gives the slot back.
 */
#include "serial/uart_driver.h"

#include <cstddef>
#include <new>

#include "memory/memory.h"
#include "platform/cpu/interrupts.h"
#include "platform/cpu/vectors.h"
#include "platform/hw/pic8259_registers.h"
#include "platform/hw/rom.h"
#include "platform/hw/uart16550_registers.h"
#include "platform/io/bus.h"
#include "serial/port.h"
#include "serial/port_ring.h"

namespace serial {

namespace hw = platform::hw;
using platform::cpu::InterruptGuard;
using platform::io::inb;
using platform::io::outb;

namespace {

// Address, IRQ and vector by port index. Creating a port, drvSetResources and callers of
// portResources can change rows; resetUartDriver puts the defaults back.
ResourceTable resources = kDefaultResources;
// One flag per interrupt entry point, set by drvCreate and cleared by releasePort.
bool isrBusy[kIsrSlots] = {};

// The rate at divisor 1. The lowest rate, 110, gives divisor 1047, which still fits the two
// divisor registers.
constexpr std::uint32_t kBaudClock = 115200;
constexpr std::int32_t kMinBaud = 110;
constexpr std::int32_t kMaxBaud = 115200;
constexpr std::uint16_t kMinBuffer = 10;
constexpr std::uint16_t kMaxBuffer = 65521;
constexpr int kTemtPolls = 30000;
// The waits for THRE and TEMT have no end on a PC; here they give up, so a
// line that never drains cannot hang the program inside interrupt service.
constexpr int kLsrPollLimit = 1 << 16;
constexpr std::uint8_t kIerActive = hw::IER_ERBFI | hw::IER_ELSI | hw::IER_EDSSI;  // 0x0D
// The transmit interrupt is enabled only while there is something to send; kickTransmit turns it
// on and interrupt service turns it off.
constexpr std::uint8_t kIerSending = kIerActive | hw::IER_ETBEI;                   // 0x0F
// Receive flow control can hold the remote with DTR, RTS or both.
constexpr std::uint8_t kRxFlowLines = hw::MCR_DTR | hw::MCR_RTS;
constexpr std::uint8_t kRxHeld = 0x01;
// The delta bits that stay set in modemStatus until the port layer clears
// them; the trailing-edge RI bit comes fresh from each MSR read.
constexpr std::uint8_t kKeptDeltas = hw::MSR_DCTS | hw::MSR_DDSR | hw::MSR_DDCD;
constexpr std::uint8_t kRxErrors = hw::LSR_OE | hw::LSR_PE | hw::LSR_FE;
// The byte whose frame the break follows.
// What a read from an empty input ring gives.
constexpr std::uint8_t kNoByte = 0xFF;
constexpr std::uint8_t kFewestDataBits = 5;
constexpr std::uint8_t kMostDataBits = 8;
constexpr std::uint8_t kBreakLeadByte = 0x00;
// Written to the scratch register and read back by the probe.
constexpr std::uint8_t kScratchPattern = 0xF0;
constexpr std::uint8_t kFcrProbe = hw::FCR_ENABLE | hw::FCR_TRIGGER_14;
constexpr std::uint8_t kFcrOff = 0x00;

std::uint8_t lowByte(std::uint16_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t highByte(std::uint16_t value) {
  return static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t reg(std::uint16_t base, std::uint16_t offset) {
  return static_cast<std::uint16_t>(base + offset);
}

// Returns in the same way whether the bit came up or the polls ran out, so callers go on in both
// cases.
void waitLsr(const platform::io::PortRun& uart, std::uint8_t bit) {
  for (int i = 0; i < kLsrPollLimit; ++i) {
    if ((uart.in(hw::LSR) & bit) != 0) return;
  }
}
void waitLsr(std::uint16_t base, std::uint8_t bit) {
  waitLsr(platform::io::PortRun(base), bit);
}

// Reading these four registers clears the pending causes: line status, modem changes, received
// data and transmitter empty. A byte waiting in RBR is lost.
void discardStatus(std::uint16_t base) {
  inb(reg(base, hw::LSR));
  inb(reg(base, hw::MSR));
  inb(reg(base, hw::RBR));
  inb(reg(base, hw::IIR));
}

// The same clearing reads as discardStatus, but LSR and MSR become the new images, replacing any
// error and delta bits gathered so far.
void readStatusInto(PortRecord* p) {
  p->lineStatus = inb(reg(p->baseAddress, hw::LSR));
  p->modemStatus = inb(reg(p->baseAddress, hw::MSR));
  inb(reg(p->baseAddress, hw::RBR));
  inb(reg(p->baseAddress, hw::IIR));
}

// Inline where interrupt service sends the next byte from the ring (once
// for every byte of a long display), out of line for everyone else. One
// byte a kick, even where a FIFO would take more.
[[gnu::always_inline]] inline void kickTransmit(PortRecord* p, const platform::io::PortRun& uart) {
  // A kick with nothing queued (portStartTransmit called on its own) would
  // send a stale ring byte and wrap outCount; there is nothing to start.
  if (p->outCount == 0) return;
  // The XOR marks the lines that differ from the level that allows sending, and the mask keeps the
  // watched ones. With CTS watched and expected high (both 0x10) and CTS low, the result is 0x10
  // and the byte stays queued.
  if (((p->modemStatus ^ p->txFlowExpected) & p->txFlowMask) != 0) {
    p->txHeld = 1;
    return;
  }
  // The transmit interrupt is enabled before the byte is written, so that the emptying of THR
  // brings interrupt service back for the next one.
  uart.out(hw::IER, kIerSending);
  p->txArmed = 1;
  p->txIdle = 0;
  waitLsr(uart, hw::LSR_THRE);
  uart.out(hw::THR, *p->outTail);
  p->txHeld = 0;
  --p->outCount;
  ringAdvance(p->outTail, p->outStart, p->outEnd);
}

// --- Interrupt service ---

void serviceInterrupt(PortRecord* p) {
  // Runs until IIR shows nothing pending. Several causes can share one interrupt, and on an
  // edge-triggered controller a cause left behind would keep the line high and block later
  // interrupts.
  const platform::io::PortRun uart(p->baseAddress);
  std::uint8_t iir = uart.in(hw::IIR);
  while ((iir & hw::IIR_NO_INT) == 0) {
    const std::uint8_t remembered = iir;
    const hw::UartCause cause = hw::iirCause(iir);
    // Once for every byte of a long display: the transmit interrupt first.
    if (cause == hw::UartCause::kTransmitEmpty) [[likely]] {
      p->txIdle = 1;
      // Reading LSR clears its error bits in the chip, so they are ORed into the image, where
      // drvGetByte finds and reports them later.
      p->lineStatus = static_cast<std::uint8_t>(p->lineStatus | uart.in(hw::LSR));
      if (p->outCount != 0 && p->txHeld == 0) {
        kickTransmit(p, uart);
      } else {
        // Nothing to send, or sending is held: the transmit interrupt goes off. txIdle stays 1,
        // which tells the next put that it must kick.
        uart.out(hw::IER, kIerActive);
        p->txArmed = 0;
      }
      iir = uart.in(hw::IIR);
      continue;
    }
    switch (cause) {
      case hw::UartCause::kLineStatus:
        p->lineStatus = static_cast<std::uint8_t>(p->lineStatus | uart.in(hw::LSR));
        break;
      case hw::UartCause::kReceivedData:  // or the character time-out
        for (;;) {
          const std::uint8_t byte = uart.in(hw::RBR);
          // The count is tested before this byte is stored, so with a high mark of 100 the 101st
          // byte makes the remote stop. The XOR flips the lines from their present level, and
          // rxHeld keeps a second byte from flipping them back.
          if ((p->rxFlowMask & kRxFlowLines) != 0 && p->inCount >= p->flowHighMark &&
              (p->rxHeld & kRxHeld) == 0) {
            p->mcrShadow = static_cast<std::uint8_t>(p->mcrShadow ^ p->rxFlowMask);
            p->rxHeld = kRxHeld;
            uart.out(hw::MCR, p->mcrShadow);
          }
          if (p->inCount < p->inSize) {
            *p->inHead = byte;
            ++p->inCount;
            ringAdvance(p->inHead, p->inStart, p->inEnd);
          } else {
            // The new byte is dropped and the ring keeps the older ones. The break leaves the
            // receive loop, and drvGetByte later reports the loss as a full buffer.
            ++p->overflowCount;
            break;
          }
          if ((remembered & hw::IIR_FIFO_MASK) == 0) break;  // one byte without a FIFO
          // With a FIFO, one interrupt may stand for several bytes, so reading goes on while LSR
          // shows data ready.
          const std::uint8_t lsr = uart.in(hw::LSR);
          p->lineStatus = static_cast<std::uint8_t>(p->lineStatus | lsr);
          if ((lsr & hw::LSR_DR) == 0) break;
        }
        break;
      case hw::UartCause::kTransmitEmpty:
        break;  // above
      case hw::UartCause::kModemStatus:
        // Line levels come from the new read, while the kept delta bits of earlier reads are
        // carried over because reading MSR clears them in the chip.
        p->modemStatus =
            static_cast<std::uint8_t>(uart.in(hw::MSR) | (p->modemStatus & kKeptDeltas));
        // This is how held output starts again: the transmit branch above does not send while
        // txHeld is set, and the kick clears it once the lines agree.
        if (p->outCount != 0) uartKickTransmit(p);
        break;
    }
    iir = uart.in(hw::IIR);
  }
  // An IRQ on the slave controller passes through both chips, so both need the end of interrupt,
  // the slave first.
  if ((p->options & kOptSecondPic) != 0) outb(hw::kPicSlaveCommand, hw::kOcw2Eoi);
  outb(hw::kPicMasterCommand, hw::kOcw2Eoi);
  // Switching the enables off and on drops and raises the interrupt line, which gives the
  // controller a new edge if a cause came up after the last IIR read.
  if (p->skipIerRearm == 0) {
    const std::uint8_t ier = uart.in(hw::IER);
    uart.out(hw::IER, 0);
    uart.out(hw::IER, ier);
  }
}

// A vector handler gets no argument, so each slot has its own instance that knows which table
// entry to serve.
template <int Slot>
void isrEntry() {
  PortRecord* p = portTable[Slot - 1];
  if (p != nullptr) {
    serviceInterrupt(p);
  } else {
    // Nobody home: still end the interrupt, or the controller stays blocked.
    outb(hw::kPicSlaveCommand, hw::kOcw2Eoi);
    outb(hw::kPicMasterCommand, hw::kOcw2Eoi);
  }
}

constexpr platform::cpu::InterruptHandler kIsrEntries[kIsrSlots] = {isrEntry<1>, isrEntry<2>,
                                                                    isrEntry<3>, isrEntry<4>};

// --- Table entries ---

void drvReportError(PortRecord* p, std::uint16_t code) {
  reportPortError(p, code);
}

// The sizes needed to free the rings are in the record, so the rings go first and the record last.
// drvCreate sets both sizes before it allocates for the same reason.
void freeRecord(PortRecord*& p) {
  if (p == nullptr) return;
  memory::freeAndClear(p->inStart, p->inSize);
  memory::freeAndClear(p->outStart, p->outSize);
  void* raw = p;
  memory::freeAndClear(raw, static_cast<std::uint16_t>(sizeof(PortRecord)));
  p = nullptr;
}

// Frees the port's buffers and record and gives back its port-table entry
// and entry point. p may be the table entry itself (closeAllPorts).
void releasePort(PortRecord*& p) {
  // Both slot numbers are copied out before the record that holds them is freed. The local pointer
  // takes the clearing in freeRecord, and p is nulled afterwards.
  const int tableSlot = p->tableSlot;
  const int isrSlot = p->isrSlot;
  PortRecord* record = p;
  freeRecord(record);
  if (isrSlot >= 1 && isrSlot <= kIsrSlots) isrBusy[isrSlot - 1] = false;
  p = nullptr;
  if (tableSlot >= 1 && tableSlot <= kPortTableSize) portTable[tableSlot - 1] = nullptr;
}

void drvGetLine(PortRecord* p, std::int32_t& baud, std::uint8_t& parity, std::uint8_t& dataBits,
                std::uint8_t& stopBits, bool fromHardware);
void drvGetModemLines(PortRecord* p, bool& dtr, bool& rts);
void drvActivate(PortRecord* p, bool installVector);
void drvDeactivate(PortRecord* p, bool restoreVector);
void drvClose(PortRecord*& p);

CardPlacement cardPlacement = nullptr;

// The callers check index against kResourceRows first.
void placeCard(std::uint8_t index) {
  if (cardPlacement != nullptr) cardPlacement(index, resources[index].base, resources[index].irq);
}

// On failure p is null, what was allocated has been freed, and portError holds a plain code
// without the offset, as no record is left to ask. On success the port is already taking
// interrupts.
void drvCreate(PortRecord*& p, std::uint8_t index, std::uint16_t inSize, std::uint16_t outSize) {
  portError = kPortOk;
  p = nullptr;
  if (index >= kResourceRows || !memory::inRange(inSize, kMinBuffer, kMaxBuffer) ||
      !memory::inRange(outSize, kMinBuffer, kMaxBuffer)) {
    portError = kPortOutOfRange;
    return;
  }
  void* raw = nullptr;
  if (!memory::allocOrNull(raw, static_cast<std::uint16_t>(sizeof(PortRecord)))) {
    portError = kPortNoMemory;
    return;
  }
  PortRecord* record = new (raw) PortRecord{};
  record->inSize = inSize;
  record->outSize = outSize;
  if (!memory::allocOrNull(record->inStart, inSize) ||
      !memory::allocOrNull(record->outStart, outSize)) {
    freeRecord(record);
    portError = kPortNoMemory;
    return;
  }
  // For indexes 2 and 3 the address depends on the kind of machine, so the row is chosen on each
  // create. This comes before the row is copied and the chip is looked for.
  if (index == 2) resources[2] = isPs2Machine() ? kPs2Com3 : kIsaCom3;
  if (index == 3) resources[3] = isPs2Machine() ? kPs2Com4 : kIsaCom4;
  if (index == 2 || index == 3) placeCard(index);
  const PortResource row = resources[index];
  record->baseAddress = row.base;
  record->irqVector = row.vector;
  record->portIndex = index;
  if (!uartPresent(record->baseAddress)) {
    freeRecord(record);
    portError = kPortNoUart;
    return;
  }
  // Taken before the port is set up, so that closing can put back the registers and vector found
  // here.
  uartSaveState(record->baseAddress, record->savedUart);
  int slot = 0;
  // The lowest free entry is taken, but only the first kIsrSlots have an entry point. A further
  // create therefore ends in kPortNoEntry, although the table has room.
  for (int j = 1; j <= kPortTableSize; ++j) {
    if (portTable[j - 1] == nullptr) {
      slot = j;
      break;
    }
  }
  if (slot == 0 || slot > kIsrSlots || isrBusy[slot - 1]) {
    freeRecord(record);
    portError = kPortNoEntry;
    return;
  }
  portTable[slot - 1] = record;
  isrBusy[slot - 1] = true;
  record->tableSlot = static_cast<std::uint8_t>(slot);
  record->isrSlot = static_cast<std::uint8_t>(slot);

  // Head equal to tail means either empty or full; inCount and outCount tell which.
  record->inHead = record->inTail = record->inStart;
  record->inEnd = record->inStart + inSize;
  record->outHead = record->outTail = record->outStart;
  record->outEnd = record->outStart + outSize;
  record->options = kOptCreateDefault;
  record->txIdle = 1;
  record->closeProc = drvClose;
  record->abortCheck = [] { return false; };
  // Only the 8250B goes without the enable toggle at the end of interrupt service.
  record->skipIerRearm = uartProbe(record->baseAddress) == kUart8250B ? 1 : 0;
  std::int32_t baud = 0;
  std::uint8_t parity = 0, dataBits = 0, stopBits = 0;
  // Called for its effect on the record: it fills baud, parity and frame size from the chip. The
  // local results are not used.
  drvGetLine(record, baud, parity, dataBits, stopBits, true);
  record->lcrShadow = 0;
  bool dtr = false, rts = false;
  drvGetModemLines(record, dtr, rts);
  // Must be set before drvDeactivate, which masks this IRQ at the controller. The chip is quieted
  // first, and then drvActivate installs the vector and opens the line.
  record->irq = row.irq;
  drvDeactivate(record, false);
  drvActivate(record, true);
  p = record;
}

// Baud 0 keeps the present rate and changes only the frame format. A rate out of range is refused
// before any register is written, so the line stays as it was.
void drvSetLine(PortRecord* p, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                std::uint8_t stopBits) {
  portError = kPortOk;
  const std::uint16_t base = p->baseAddress;
  if (baud != 0) {
    if (baud < kMinBaud || baud > kMaxBaud) {
      portReportError(p, kPortBadBaud + kReportedOffset);
      return;
    }
    // 9600 baud gives 115200 / 9600 = 12. Rates that do not divide evenly are cut down: 110 gives
    // 1047.
    const auto divisor = static_cast<std::uint16_t>(kBaudClock / static_cast<std::uint32_t>(baud));
    {
      // While DLAB is set, the data and interrupt-enable addresses reach the divisor instead.
      // Interrupt service running now would read a divisor byte as received data.
      InterruptGuard guard;
      outb(reg(base, hw::LCR), hw::LCR_DLAB);
      outb(reg(base, hw::DLL), lowByte(divisor));
      outb(reg(base, hw::DLM), highByte(divisor));
      outb(reg(base, hw::LCR), p->lcrShadow);
    }
    p->baud = baud;
  }
  p->lcrShadow = lineControlBits(parity, dataBits, stopBits);
  outb(reg(base, hw::LCR), p->lcrShadow);
  p->parity = parity;
  p->dataBits = dataBits;
  p->stopBits = stopBits;
  if (baud != 0) readStatusInto(p);
}

void drvOpen(PortRecord*& p, std::uint8_t index, std::int32_t baud, std::uint8_t parity,
             std::uint8_t dataBits, std::uint8_t stopBits, std::uint16_t inSize,
             std::uint16_t outSize, std::uint16_t options) {
  // Goes through the table, not straight to drvCreate, so an exchanged slot takes effect here too.
  // A failed create has nothing to undo.
  portDriver.portCreate(p, index, inSize, outSize);
  if (portError != kPortOk) return;
  portDriver.portSetLine(p, baud, parity, dataBits, stopBits);
  if (portError != kPortOk) {
    // The error is held over the cleanup and put back, so the caller sees why the open failed.
    const std::uint16_t code = portError;
    drvDeactivate(p, true);
    releasePort(p);
    portError = code;
    return;
  }
  // The caller's options replace the create defaults, but the internal bit stays as drvActivate
  // set it: 0x0030 over 0x1077 gives 0x1030.
  p->options =
      static_cast<std::uint16_t>((options & ~kOptInternalMask) | (p->options & kOptInternalMask));
  // DTR and RTS go up together or, without the option, are both driven low.
  const bool raise = (options & kOptRaiseLinesOnOpen) != 0;
  portDriver.portSetModemLines(p, raise, raise);
}

void drvGetLine(PortRecord* p, std::int32_t& baud, std::uint8_t& parity, std::uint8_t& dataBits,
                std::uint8_t& stopBits, bool fromHardware) {
  portError = kPortOk;
  if (fromHardware) {
    const std::uint16_t base = p->baseAddress;
    std::uint8_t lcr = 0;
    std::uint16_t divisor = 0;
    {
      InterruptGuard guard;
      // Switching to the divisor registers waits until the last byte has left, for at most
      // kTemtPolls reads. Interrupts stay off for the whole wait.
      for (int i = 0; i < kTemtPolls; ++i) {
        if ((inb(reg(base, hw::LSR)) & hw::LSR_TEMT) != 0) break;
      }
      lcr = inb(reg(base, hw::LCR));
      outb(reg(base, hw::LCR), hw::LCR_DLAB);
      const std::uint8_t low = inb(reg(base, hw::DLL));
      const std::uint8_t high = inb(reg(base, hw::DLM));
      outb(reg(base, hw::LCR), lcr);
      divisor = static_cast<std::uint16_t>(low | (high << 8));
    }
    // Divisor 12 reads back as 9600. Divisor 0 would divide by zero and is taken as the highest
    // rate.
    p->baud = divisor == 0 ? static_cast<std::int32_t>(kBaudClock)
                           : static_cast<std::int32_t>(kBaudClock / divisor);
    const FrameFormat f = decodeLineControl(lcr);
    p->dataBits = f.dataBits;
    p->stopBits = f.stopBits;
    p->parity = f.parity;
  }
  baud = p->baud;
  parity = p->parity;
  dataBits = p->dataBits;
  stopBits = p->stopBits;
}

void drvSetModemLines(PortRecord* p, bool dtr, bool rts) {
  portError = kPortOk;
  // OUT2 stays on in each write, because on a PC it connects the UART's interrupt output to the
  // bus; without it the port would go silent.
  p->mcrShadow =
      static_cast<std::uint8_t>(hw::MCR_OUT2 | (dtr ? hw::MCR_DTR : 0) | (rts ? hw::MCR_RTS : 0));
  outb(reg(p->baseAddress, hw::MCR), p->mcrShadow);
}

void drvGetModemLines(PortRecord* p, bool& dtr, bool& rts) {
  portError = kPortOk;
  const std::uint8_t mcr = inb(reg(p->baseAddress, hw::MCR));
  dtr = (mcr & hw::MCR_DTR) != 0;
  rts = (mcr & hw::MCR_RTS) != 0;
  // The shadow follows the chip here, so later single-line changes start from the real levels.
  p->mcrShadow = mcr;
}

void drvGetByte(PortRecord* p, std::uint8_t& byte) {
  portError = kPortOk;
  if (p->inCount == 0) {
    byte = kNoByte;
    portReportError(p, kPortBufferEmpty + kReportedOffset);
    // Overrides the reported form, so an empty ring reads as plain 2922 whatever the port's
    // plainErrorCodes says.
    portError = kPortBufferEmpty;
    return;
  }
  // The byte is taken before the count drops. Until then interrupt service sees the place as
  // occupied and cannot write over it.
  byte = *p->inTail;
  ringAdvance(p->inTail, p->inStart, p->inEnd);
  {
    // One read-modify-write that interrupt service cannot split.
    InterruptGuard guard;
    --p->inCount;
  }
  std::uint16_t code = 0;
  // One code is reported, overrun before parity before framing, and all three bits are then
  // cleared. The byte is still delivered. The error belongs to the line since the last report, not
  // necessarily to this byte.
  if ((p->lineStatus & hw::LSR_OE) != 0) {
    code = kPortOverrun;
  } else if ((p->lineStatus & hw::LSR_PE) != 0) {
    code = kPortParity;
  } else if ((p->lineStatus & hw::LSR_FE) != 0) {
    code = kPortFraming;
  }
  if (code != 0) {
    p->lineStatus = static_cast<std::uint8_t>(p->lineStatus & ~kRxErrors);
  } else if (p->overflowCount > 0) {
    // Reported only when there was no line error; otherwise the count waits for a later read.
    code = kPortBufferFull;
    p->overflowCount = 0;
  }
  if (code != 0) portReportError(p, static_cast<std::uint16_t>(code + kReportedOffset));
  // Lets the remote send again once the count is below the low mark: with a mark of 20, on the
  // read that leaves 19. The same XOR that held the lines flips them back.
  if (p->rxFlowMask != 0 && p->rxHeld != 0 && p->inCount < p->flowLowMark) {
    InterruptGuard guard;
    p->mcrShadow = static_cast<std::uint8_t>(p->mcrShadow ^ p->rxFlowMask);
    outb(reg(p->baseAddress, hw::MCR), p->mcrShadow);
    p->rxHeld = 0;
  }
}

// Position 1 is the next byte to be read, and nothing is removed. In a ring of 10 with the tail at
// place 8, position 4 has offset 3; two bytes lie before the end, so it is found at place 1.
void drvPeekByte(PortRecord* p, std::uint8_t& byte, std::uint16_t position) {
  portError = kPortOk;
  if (position == 0 || p->inCount < position) {
    byte = kNoByte;
    portReportError(p, kPortBufferEmpty + kReportedOffset);
    portError = kPortBufferEmpty;
    return;
  }
  const std::size_t offset = position - 1u;
  const auto untilEnd = static_cast<std::size_t>(p->inEnd - p->inTail);
  byte = offset < untilEnd ? p->inTail[offset] : p->inStart[offset - untilEnd];
}

void drvStartTransmit(PortRecord* p) {
  // A busy transmitter needs no kick, since its next interrupt takes the byte from the ring.
  if (p->txIdle != 0) uartKickTransmit(p);
}

// The end of a put that finds the transmitter idle: kicks it, then lets
// interrupts in again if they were.
[[gnu::noinline]] void kickAfterPut(PortRecord* p, bool interruptsWere) {
  uartKickTransmit(p);
  if (interruptsWere) platform::cpu::enableInterrupts();
}

void drvPutByte(PortRecord* p, std::uint8_t byte) {
  portError = kPortOk;
  // Tested with interrupts on: interrupt service only takes bytes out of this ring, so room seen
  // here cannot vanish.
  if (p->outCount >= p->outSize) {
    portReportError(p, kPortBufferFull + kReportedOffset);
    return;
  }
  // An InterruptGuard written out, so that the common put (the transmitter
  // busy, once for every byte of a long display) keeps nothing across a
  // call.
  const bool interruptsWere = platform::cpu::interruptsEnabled();
  platform::cpu::disableInterrupts();
  // Queueing the byte and testing txIdle stay in one section. Otherwise the transmitter could go
  // idle in between, and the byte would wait for a later put.
  outRingPut(p, byte);
  if (p->txIdle != 0) {
    kickAfterPut(p, interruptsWere);
    return;
  }
  if (interruptsWere) platform::cpu::enableInterrupts();
}

bool drvByteReady(PortRecord* p) {
  return p->inCount > 0;
}
bool drvCanSend(PortRecord* p) {
  return p->outCount < p->outSize;
}

void drvSendBreak(PortRecord* p) {
  portError = kPortOk;
  const std::uint16_t base = p->baseAddress;
  const std::uint8_t lcr = inb(reg(base, hw::LCR));
  InterruptGuard guard;
  // A zero byte goes out first. The second wait ends when it has moved to the shift register, so
  // the next THRE is not its own, and the break is then set behind it. The break lasts until TEMT,
  // when the old line control returns.
  waitLsr(base, hw::LSR_THRE);
  outb(reg(base, hw::THR), kBreakLeadByte);
  waitLsr(base, hw::LSR_THRE);
  outb(reg(base, hw::LCR), static_cast<std::uint8_t>(lcr | hw::LCR_BREAK));
  waitLsr(base, hw::LSR_TEMT);
  outb(reg(base, hw::LCR), lcr);
}

// The vector is installed before the controller line is unmasked, so no interrupt can arrive at
// the old handler. OUT2, which lets the UART reach the bus, comes last.
void drvActivate(PortRecord* p, bool installVector) {
  InterruptGuard guard;
  const std::uint16_t base = p->baseAddress;
  outb(reg(base, hw::IER), 0);
  outb(reg(base, hw::IER), kIerActive);
  readStatusInto(p);
  // Read from the table again, so an IRQ changed through drvSetResources counts from the next
  // activation. The option bit set from it decides whether interrupt service also ends the
  // interrupt at the slave.
  p->irq = resources[p->portIndex].irq;
  if (p->irq < hw::kPicLines) {
    p->options = static_cast<std::uint16_t>(p->options & ~kOptSecondPic);
  } else {
    p->options = static_cast<std::uint16_t>(p->options | kOptSecondPic);
  }
  if (installVector) platform::cpu::setVector(p->irqVector, kIsrEntries[p->isrSlot - 1]);
  if (p->irq <= 15) {
    const std::uint16_t port = hw::picDataPort(p->irq);
    outb(port, static_cast<std::uint8_t>(inb(port) & ~hw::picMaskBit(p->irq)));
    // A slave IRQ reaches the processor only through the master's cascade line, so that is opened
    // too.
    if (p->irq >= hw::kPicLines) {
      outb(hw::kPicMasterData,
           static_cast<std::uint8_t>(inb(hw::kPicMasterData) & ~hw::kCascadeBit));
    }
  }
  p->mcrShadow = static_cast<std::uint8_t>(inb(reg(base, hw::MCR)) | hw::MCR_OUT2);
  outb(reg(base, hw::MCR), p->mcrShadow);
  p->txIdle = 1;
  p->txArmed = 0;
}

void drvDeactivate(PortRecord* p, bool restoreVector) {
  InterruptGuard guard;
  const std::uint16_t base = p->baseAddress;
  // Works from the outside in: the chip is cut off from the bus, its enables are cleared, and what
  // is still pending is read away. DTR and RTS keep their levels.
  p->mcrShadow = static_cast<std::uint8_t>(p->mcrShadow & ~hw::MCR_OUT2);
  outb(reg(base, hw::MCR), p->mcrShadow);
  outb(reg(base, hw::IER), 0);
  discardStatus(base);
  if (p->irq <= 15) {
    const std::uint16_t port = hw::picDataPort(p->irq);
    // Only the port's own line is masked. The cascade stays open, since other devices on the slave
    // depend on it.
    outb(port, static_cast<std::uint8_t>(inb(port) | hw::picMaskBit(p->irq)));
  }
  if (restoreVector) platform::cpu::setVector(p->irqVector, p->savedUart.oldVector);
}

void drvClose(PortRecord*& p) {
  portError = kPortOk;
  if (p == nullptr) return;
  // The vector is left alone here, because both branches below put it back.
  drvDeactivate(p, false);
  const std::uint16_t base = p->baseAddress;
  if ((p->options & kOptRestoreUart) != 0) {
    uartRestoreState(base, p->savedUart);
  } else {
    platform::cpu::setVector(p->irqVector, p->savedUart.oldVector);
    p->mcrShadow = static_cast<std::uint8_t>(p->mcrShadow & ~hw::MCR_OUT2);
    outb(reg(base, hw::MCR), p->mcrShadow);
  }
  // Comes after the restore, so with both options on, as in kOptCreateDefault, the lines end low
  // whatever MCR was saved.
  if ((p->options & kOptDropLinesOnClose) != 0) outb(reg(base, hw::MCR), 0);
  discardStatus(base);
  releasePort(p);
}

void drvSaveUart(PortRecord* p, UartState& s) {
  uartSaveState(p->baseAddress, s);
}

void drvRestoreUart(PortRecord* p, const UartState& s) {
  uartRestoreState(p->baseAddress, s);
  readStatusInto(p);
}

std::uint8_t drvLineStatus(PortRecord* p) {
  p->lineStatus = inb(reg(p->baseAddress, hw::LSR));
  return p->lineStatus;
}

std::uint8_t drvModemStatus(PortRecord* p) {
  // Gives the image and does not read the chip, since an MSR read would clear delta bits that
  // interrupt service has yet to see.
  return p->modemStatus;
}

void drvSetFlowControl(PortRecord* p, bool enable, std::uint16_t high, std::uint16_t low,
                       std::uint16_t flags) {
  portError = kPortOk;
  if (!enable) {
    p->rxFlowMask = 0;
    p->txFlowMask = 0;
    return;
  }
  if (flags == 0) {
    portReportError(p, kPortBadArgument + kReportedOffset);
    return;
  }
  // Both marks need at least 10, with low <= high <= inSize. For a ring of 2048, high 1800 and low
  // 400 pass, while high 3000 is refused and the old settings stay.
  if (!(high >= 10 && high <= p->inSize && low >= 10 && low <= high)) {
    portReportError(p, kPortOutOfRange + kReportedOffset);
    return;
  }
  std::uint8_t rxMask = 0, rxAsserted = 0, txMask = 0, txExpected = 0;
  // The mask says which lines take part, the second value at which level they let data flow. RTS
  // alone, without its active-low flag, gives rxMask and rxAsserted both MCR_RTS; with the flag,
  // rxAsserted is 0.
  if ((flags & kFlowRxDtr) != 0) {
    rxMask |= hw::MCR_DTR;
    if ((flags & kFlowDtrActiveLow) == 0) rxAsserted |= hw::MCR_DTR;
  }
  if ((flags & kFlowRxRts) != 0) {
    rxMask |= hw::MCR_RTS;
    if ((flags & kFlowRtsActiveLow) == 0) rxAsserted |= hw::MCR_RTS;
  }
  if ((flags & kFlowTxDsr) != 0) {
    txMask |= hw::MSR_DSR;
    if ((flags & kFlowDsrExpectedLow) == 0) txExpected |= hw::MSR_DSR;
  }
  if ((flags & kFlowTxCts) != 0) {
    txMask |= hw::MSR_CTS;
    if ((flags & kFlowCtsExpectedLow) == 0) txExpected |= hw::MSR_CTS;
  }
  // Interrupt service uses masks, levels and marks together, so it must not see a half-changed
  // set.
  InterruptGuard guard;
  p->rxFlowMask = rxMask;
  p->rxFlowAsserted = rxAsserted;
  p->txFlowMask = txMask;
  p->txFlowExpected = txExpected;
  p->flowHighMark = high;
  p->flowLowMark = low;
}

std::uint8_t drvFlowState(PortRecord* p) {
  // The masks alone decide whether flow control is on, before the held flags are looked at.
  if (p->rxFlowMask == 0 && p->txFlowMask == 0) return kFlowOff;
  const bool tx = p->txHeld != 0;
  const bool rx = p->rxHeld != 0;
  if (tx && rx) return kFlowBothHeld;
  if (rx) return kFlowRemoteHeld;
  if (tx) return kFlowTxHeld;
  return kFlowNothingHeld;
}

void drvBufferStatus(PortRecord* p, std::uint16_t& inFree, std::uint16_t& outFree,
                     std::uint16_t& inUsed, std::uint16_t& outUsed) {
  // The counts are copied first and the free room is worked out from the copies, so used plus free
  // equals the size even if an interrupt changes a count meanwhile.
  inUsed = p->inCount;
  outUsed = p->outCount;
  inFree = static_cast<std::uint16_t>(p->inSize - inUsed);
  outFree = static_cast<std::uint16_t>(p->outSize - outUsed);
}

void drvFlush(PortRecord* p, bool input, bool output) {
  if (input) {
    {
      InterruptGuard guard;
      // The bytes are not erased. Tail and count must change together, or an interrupt between
      // them would leave a count that does not fit the pointers.
      p->inTail = p->inHead;
      p->inCount = 0;
    }
    // An emptied ring has room again, so the remote is released. The lines are set to their
    // asserted levels, not flipped, and each call keeps the other line as the shadow has it.
    if (p->rxHeld != 0) {
      p->rxHeld = 0;
      if ((p->rxFlowMask & hw::MCR_DTR) != 0) {
        drvSetModemLines(p, (p->rxFlowAsserted & hw::MCR_DTR) != 0,
                         (p->mcrShadow & hw::MCR_RTS) != 0);
      }
      if ((p->rxFlowMask & hw::MCR_RTS) != 0) {
        drvSetModemLines(p, (p->mcrShadow & hw::MCR_DTR) != 0,
                         (p->rxFlowAsserted & hw::MCR_RTS) != 0);
      }
    }
  }
  if (output) {
    InterruptGuard guard;
    p->outTail = p->outHead;
    p->outCount = 0;
  }
}

// A zero argument keeps the present value of that field. An open port goes on with the address and
// vector copied when it was created.
void drvSetResources(std::uint8_t index, std::uint16_t base, std::uint8_t irq,
                     std::uint8_t vector) {
  portError = kPortOk;
  if (index >= kResourceRows) {
    portError = kPortOutOfRange;
    return;
  }
  PortResource& row = resources[index];
  if (base != 0) row.base = base;
  if (irq != 0) row.irq = irq;
  if (vector != 0) row.vector = vector;
  placeCard(index);
}

}  // namespace

const char* uartTypeName(std::uint8_t type) {
  switch (type) {
    case kUart8250B:
      return "8250B";
    case kUart16450:
      return "8250A/16450";
    case kUart16550:
      return "16550";
    case kUart16550A:
      return "16550A";
    default:
      return "No UART";
  }
}

// Gives the live table, so a change made through it affects later creates.
ResourceTable& portResources() {
  return resources;
}

// The reserved bits of these registers read 0 on a real UART, so an empty bus reading 0xFF fails
// the first test. The chip must then hold a zero written to IER, whose old value is put back.
bool uartPresent(std::uint16_t base) {
  if ((inb(reg(base, hw::IER)) & hw::IER_RESERVED) != 0) return false;
  if ((inb(reg(base, hw::IIR)) & hw::IIR_RESERVED) != 0) return false;
  if ((inb(reg(base, hw::MCR)) & hw::MCR_RESERVED) != 0) return false;
  const std::uint8_t saved = inb(reg(base, hw::IER));
  outb(reg(base, hw::IER), 0);
  const std::uint8_t back = inb(reg(base, hw::IER));
  outb(reg(base, hw::IER), saved);
  return back == 0;
}

// The 8250B is known by its missing scratch register. The others are told apart by what IIR shows
// after the FIFO is switched on.
std::uint8_t uartProbe(std::uint16_t base) {
  const std::uint8_t scratch = inb(reg(base, hw::SCR));
  outb(reg(base, hw::SCR), kScratchPattern);
  if (inb(reg(base, hw::SCR)) != kScratchPattern) return kUart8250B;
  outb(reg(base, hw::SCR), scratch);
  const std::uint8_t before = inb(reg(base, hw::IIR));
  outb(reg(base, hw::FCR), kFcrProbe);
  const std::uint8_t after = inb(reg(base, hw::IIR));
  // A FIFO that was off before the probe is turned off again. One that was on stays on, with the
  // probe's trigger level.
  if ((before & hw::IIR_FIFO_MASK) != hw::IIR_FIFO_ENABLED) {
    outb(reg(base, hw::FCR), hw::FCR_ENABLE);
    outb(reg(base, hw::FCR), kFcrOff);
  }
  switch (after & hw::IIR_FIFO_MASK) {
    case hw::IIR_FIFO_ENABLED:
      return kUart16550A;
    case hw::IIR_FIFO_BROKEN:
      return kUart16550;
    // The one other pattern names no known part: treat it as no FIFO.
    default:
      return kUart16450;
  }
}

bool uartFifoEnabled(std::uint16_t base) {
  return (inb(reg(base, hw::IIR)) & hw::IIR_FIFO_MASK) == hw::IIR_FIFO_ENABLED;
}

// Rounds down to a level the chip has, but never below 1: 10 gives 8, 3 gives 1, and 14 or more
// gives 14.
std::uint8_t fifoControlValue(std::uint8_t triggerLevel) {
  std::uint8_t trigger = hw::FCR_TRIGGER_14;
  if (triggerLevel < 4) {
    trigger = hw::FCR_TRIGGER_1;
  } else if (triggerLevel < 8) {
    trigger = hw::FCR_TRIGGER_4;
  } else if (triggerLevel < 14) {
    trigger = hw::FCR_TRIGGER_8;
  }
  return static_cast<std::uint8_t>(hw::FCR_ENABLE | trigger);
}

void uartSetFifo(std::uint16_t base, bool enable, std::uint8_t triggerLevel) {
  // The chip takes the other FCR bits only while the enable bit is written as 1, so the enable
  // goes first.
  outb(reg(base, hw::FCR), hw::FCR_ENABLE);
  outb(reg(base, hw::FCR), enable ? fifoControlValue(triggerLevel) : kFcrOff);
}

void uartPrepareFifo(std::uint16_t base) {
  uartProbe(base);
  // A FIFO that is already on keeps its setting; otherwise it starts with trigger level 8.
  if (!uartFifoEnabled(base)) uartSetFifo(base, true, 8);
}

void uartSaveState(std::uint16_t base, UartState& s) {
  s.ier = inb(reg(base, hw::IER));
  s.mcr = inb(reg(base, hw::MCR));
  s.lcr = inb(reg(base, hw::LCR));
  {
    // The divisor can be read only with DLAB set, and interrupt service must not use the chip
    // meanwhile. The saved LCR goes back before the section ends.
    InterruptGuard guard;
    outb(reg(base, hw::LCR), static_cast<std::uint8_t>(s.lcr | hw::LCR_DLAB));
    s.divisorLow = inb(reg(base, hw::DLL));
    s.divisorHigh = inb(reg(base, hw::DLM));
    outb(reg(base, hw::LCR), s.lcr);
  }
  // The probe leaves the FIFO on or off as it found it, so IIR still tells which it was.
  if (uartProbe(base) == kUart16550A) s.fifoState = inb(reg(base, hw::IIR));
  // The vector is found through the table by address. Without a matching row, oldVector keeps what
  // it held.
  for (const PortResource& row : resources) {
    if (row.base == base) {
      s.oldVector = platform::cpu::getVector(row.vector);
      break;
    }
  }
}

void uartRestoreState(std::uint16_t base, const UartState& s) {
  outb(reg(base, hw::IER), s.ier);
  outb(reg(base, hw::MCR), s.mcr);
  {
    InterruptGuard guard;
    outb(reg(base, hw::LCR), static_cast<std::uint8_t>(s.lcr | hw::LCR_DLAB));
    outb(reg(base, hw::DLL), s.divisorLow);
    outb(reg(base, hw::DLM), s.divisorHigh);
    outb(reg(base, hw::LCR), s.lcr);
  }
  // The FIFO is touched on a 16550A only. What comes back is its on or off state, with level 8
  // when on, as the trigger level cannot be read from the chip.
  if (uartProbe(base) == kUart16550A) {
    if ((s.fifoState & hw::IIR_FIFO_MASK) == hw::IIR_FIFO_ENABLED) {
      uartSetFifo(base, true, 8);
    } else {
      uartSetFifo(base, false, 0);
    }
  }
  for (const PortResource& row : resources) {
    if (row.base == base) platform::cpu::setVector(row.vector, s.oldVector);
  }
}

bool isPs2Machine() {
  // Bytes of the configuration table, and the AT submodels that came
  // before the micro-channel ones.
  constexpr std::size_t kModel = 2, kSubmodel = 3;
  constexpr std::uint8_t kSubmodelNotPs2 = 0x80;
  constexpr std::uint8_t kLastIsaAtSubmodel = 3;
  if (hw::romModelByte() > hw::kModelAt) return false;
  const hw::SystemConfiguration config = hw::systemConfiguration();
  // Without a configuration table the machine counts as not a PS/2, and the caller takes the ISA
  // rows.
  if (config.carry || (config.segment == 0 && config.offset == 0)) return false;
  const auto& t = config.table;
  if ((t[kSubmodel] & kSubmodelNotPs2) != 0) return false;
  // The AT's model byte is shared by both kinds, so the submodel decides: 3 is still an ISA
  // machine, 4 is a PS/2.
  return t[kModel] < hw::kModelAt ||
         (t[kModel] == hw::kModelAt && t[kSubmodel] > kLastIsaAtSubmodel);
}

// Expects interrupts off, because it moves outTail and outCount, which interrupt service moves as
// well.
void uartKickTransmit(PortRecord* p) {
  kickTransmit(p, platform::io::PortRun(p->baseAddress));
}

// 8 data bits, no parity and 1 stop bit give 0x03; 7, even and 1 give 0x18 | 0x02 = 0x1A. A parity
// code above 4 counts as none, a size outside 5 to 8 as 8 bits, and a stop count other than 2 as
// 1.
std::uint8_t lineControlBits(std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits) {
  static constexpr std::uint8_t kParityBits[5] = {0, hw::LCR_PARITY_ODD, hw::LCR_PARITY_EVEN,
                                                  hw::LCR_PARITY_MARK, hw::LCR_PARITY_SPACE};
  const std::uint8_t parityBits = parity <= 4 ? kParityBits[parity] : 0;
  const std::uint8_t wordBits = dataBits >= kFewestDataBits && dataBits <= kMostDataBits
                                    ? static_cast<std::uint8_t>(dataBits - kFewestDataBits)
                                    : hw::LCR_WORD_MASK;
  return static_cast<std::uint8_t>(parityBits | wordBits | (stopBits == 2 ? hw::LCR_STOP2 : 0));
}

// The reverse of lineControlBits: 0x1A gives 7 data bits, even parity and 1 stop bit.
FrameFormat decodeLineControl(std::uint8_t lcr) {
  FrameFormat f;
  f.dataBits = static_cast<std::uint8_t>((lcr & hw::LCR_WORD_MASK) + kFewestDataBits);
  f.stopBits = (lcr & hw::LCR_STOP2) != 0 ? 2 : 1;
  // Parity enable clear (whatever the other two bits say) means none.
  switch (lcr & hw::LCR_PARITY_MASK) {
    case hw::LCR_PARITY_ODD:
      f.parity = kParityOdd;
      break;
    case hw::LCR_PARITY_EVEN:
      f.parity = kParityEven;
      break;
    case hw::LCR_PARITY_MARK:
      f.parity = kParityMark;
      break;
    case hw::LCR_PARITY_SPACE:
      f.parity = kParitySpace;
      break;
    default:
      f.parity = kParityNone;
      break;
  }
  return f;
}

// Slots count from 1, and a number out of range is answered with false.
bool isrSlotBusy(int slot) {
  return slot >= 1 && slot <= kIsrSlots && isrBusy[slot - 1];
}

// Must come after initPortLayer, which puts the null driver back. It belongs before the first
// open: the busy flags are cleared here, but portTable is not.
void installUartDriver() {
  PortDriver d{};
  d.portOpen = drvOpen;
  d.portCreate = drvCreate;
  d.portClose = drvClose;
  d.portSetLine = drvSetLine;
  d.portGetLine = drvGetLine;
  d.portSetModemLines = drvSetModemLines;
  d.portGetModemLines = drvGetModemLines;
  d.portGetByte = drvGetByte;
  d.portPeekByte = drvPeekByte;
  d.portPutByte = drvPutByte;
  d.portStartTransmit = drvStartTransmit;
  d.portByteReady = drvByteReady;
  d.portCanSend = drvCanSend;
  d.portSendBreak = drvSendBreak;
  d.portActivate = drvActivate;
  d.portDeactivate = drvDeactivate;
  d.portSaveUart = drvSaveUart;
  d.portRestoreUart = drvRestoreUart;
  d.portReportError = drvReportError;
  d.portLineStatus = drvLineStatus;
  d.portModemStatus = drvModemStatus;
  d.portSetFlowControl = drvSetFlowControl;
  d.portFlowState = drvFlowState;
  d.portBufferStatus = drvBufferStatus;
  d.portFlush = drvFlush;
  d.portSetResources = drvSetResources;
  portDriver = d;
  for (bool& busy : isrBusy) busy = false;
}

// Takes effect at the next placement; rows set earlier are not announced again. A null placement
// turns the calls off.
void installCardPlacement(CardPlacement placement) {
  cardPlacement = placement;
}

// Restores this driver's own state only. portDriver and portTable are left alone, so open ports
// have to be closed first.
void resetUartDriver() {
  resources = kDefaultResources;
  cardPlacement = nullptr;
  for (bool& busy : isrBusy) busy = false;
}

}  // namespace serial
