#pragma once
// A register-level model of the 8250 family: 8250B (no scratch register),
// 8250A/16450, 16550 (FIFO reported, but it does not work: one byte deep),
// 16550A (16-byte receive FIFO with trigger levels, 16-byte transmit
// FIFO).
//
// Registers and bits: uart16550_registers.h. Reading IIR while THRE is
// the reported cause clears the THRE interrupt.
//
// Interrupt priorities (IIR bits 3..1): line status 011, received data 010
// (character time-out 110 while the FIFO holds fewer bytes than the
// trigger), THR empty 001, modem status 000. The INT pin reaches the IRQ
// line only while MCR OUT2 is set. IIR is kept up to date as the state
// changes, so a read that changes nothing costs nothing more.
//
// Receive side: bytes move from the line into the receive FIFO only while
// RTS is up and the FIFO has room, so they wait on the line side (never
// lost) until interrupt service reads them. Transmit side: a byte written
// to THR goes to the line while the line takes bytes; while it does not
// (its outgoing buffer is over its high mark) THR keeps the byte (the
// transmit FIFO up to 16, while a 16550A's FIFOs are on) and THRE stays
// down until the line has taken them all, so the modem-status interrupt
// that tells of CTS falling is served before more bytes are asked for. A
// byte written to a full THR or FIFO pushes the oldest to the line rather
// than lose either. TEMT shows whether the line has sent everything.
// Loopback is not modelled.

#include <array>
#include <cstdint>

#include "platform/hw/pic8259.h"
#include "platform/hw/serial_line.h"
#include "platform/hw/uart16550_registers.h"
#include "platform/io/bus.h"

namespace platform::hw {

enum class UartVariant { k8250B, k16450, k16550, k16550A, kAbsent };

// The model's shortcuts (the plain THR write, the IER kick, the plain LSR
// read and the IIR read that clears THR empty) can be left out, so that a
// test can hold them to the general code. Chosen at construction: the
// shortcuts' flags are then simply never set, and the hot path tests
// nothing more.
enum class UartPaths { kShortcuts, kGeneralOnly };

// Line settings at power-on, as a board leaves a line: 8N1 at 115200 bps,
// DTR and RTS up.
struct UartReset {
  std::uint16_t divisor = 1;
  std::uint8_t lcr = 0x03;
  std::uint8_t mcr = MCR_DTR | MCR_RTS;
};

// Where the INT pin goes (OUT2 already applied). It changes twice for
// every byte sent, so a pin alone on a master IRQ line sets that 8259
// input inline (pics and its bit); any other wire is a plain function.
struct IrqWire {
  void (*set)(void* context, bool level) = nullptr;
  void* context = nullptr;
  PicPair* pics = nullptr;
  std::uint8_t masterBit = 0;
};

class Uart16550 final : public io::PortDevice {
 public:
  explicit Uart16550(UartVariant variant, UartReset reset = {},
                     UartPaths paths = UartPaths::kShortcuts);

  UartVariant variant() const { return variant_; }
  void connectIrq(IrqWire wire);
  // The same wire laid another way (the machine's lines changed): the pin
  // keeps its level and drives nothing now.
  void rewireIrq(IrqWire wire) { irq_ = wire; }
  // A byte still held in THR goes to the old line first, as the shift
  // register would finish it.
  void attachLine(SerialLine* line);

  std::uint8_t read(std::uint16_t offset) override;
  void write(std::uint16_t offset, std::uint8_t value) override;
  // Claims the eight addresses from base, each bound to its register.
  void claimPorts(std::uint16_t base);

  // The line has new bytes, modem levels or room: take bytes while there
  // is room, take the modem levels, hand it a held byte, update the
  // interrupt.
  void lineChanged();
  // A break (or a framing error) arrives from the line.
  void receiveBreak();

  // For tests and the host's wiring.
  std::uint16_t divisor() const { return divisor_; }
  std::uint8_t lcr() const { return lcr_; }
  std::uint8_t mcr() const { return mcr_; }
  std::size_t rxFifoCount() const { return rxCount_; }
  bool fifoEnabled() const { return fifoEnabled_; }
  std::size_t triggerLevel() const { return trigger_; }
  bool irqLevel() const { return irqLevel_; }
  bool holdingByte() const { return txCount_ > 0; }
  std::size_t heldBytes() const { return txCount_; }
  std::uint16_t base() const { return base_; }

 private:
  bool hasFifo() const;
  std::size_t rxDepth() const;
  std::size_t txDepth() const;
  std::uint8_t lsr() const;
  void transmit(std::uint8_t byte);
  void passToLine(std::uint8_t byte);
  void holdByte(std::uint8_t byte);
  std::uint8_t takeHeldByte();
  void releaseHeldBytes();
  void pullFromLine();
  void takeModemInputs();
  void clearRxFifo();
  // Trace events (base/trace.h), called only while the UART is traced.
  [[gnu::cold]] void traceModemLines(const char* name, std::uint8_t levels, std::uint8_t old) const;
  [[gnu::cold]] void traceLineSettings() const;
  [[gnu::cold]] void traceFifo(std::uint8_t fcr) const;
  void setSource(std::uint8_t enableBit, bool active) {
    sources_ = static_cast<std::uint8_t>(active ? sources_ | enableBit : sources_ & ~enableBit);
  }
  void noteReceived() { setSource(IER_ERBFI, rxCount_ > 0); }
  void noteLineErrors() {
    setSource(IER_ELSI, (lsrErrors_ & LSR_ERRORS) != 0);
    lsrPlain_ = shortcuts_ && touched_ && lsrErrors_ == 0;
  }
  void noteModemDeltas() { setSource(IER_EDSSI, (msr_ & MSR_DELTAS) != 0); }
  void setThreInterrupt(bool on) { setSource(IER_ETBEI, on); }
  void raiseThreCause();
  // Recomputes IIR and drives the IRQ wire when the pin changes.
  void refresh();
  [[gnu::always_inline]] void driveIrq(bool level) {
    irqLevel_ = level;
    if (irq_.pics != nullptr) {
      irq_.pics->setMasterInput(irq_.masterBit, level);
    } else if (irq_.set != nullptr) {
      irq_.set(irq_.context, level);
    }
  }
  // The first access lets the line wait for its caller; false when no
  // UART is fitted.
  bool prepare();
  void touch();
  void notePlainSend();

  std::uint8_t readRbr();
  std::uint8_t readIer();
  std::uint8_t readIir();
  [[gnu::noinline]] std::uint8_t readIirFirst();
  std::uint8_t readIirGeneral();
  [[gnu::noinline]] std::uint8_t driveWireThen(bool level, std::uint8_t value);
  std::uint8_t readLcr();
  std::uint8_t readMcr();
  std::uint8_t readLsr();
  [[gnu::noinline]] std::uint8_t readLsrAndClear();
  std::uint8_t readMsr();
  std::uint8_t readScr();
  void writeThr(std::uint8_t value);
  [[gnu::noinline]] void writeThrOtherwise(std::uint8_t value);
  [[gnu::noinline]] void sendThroughLine(std::uint8_t value);
  void writeIer(std::uint8_t value);
  [[gnu::noinline]] void writeIerFirst(std::uint8_t value);
  void writeFcr(std::uint8_t value);
  void writeLcr(std::uint8_t value);
  void writeMcr(std::uint8_t value);
  void writeScr(std::uint8_t value);

  UartVariant variant_;
  std::uint16_t base_ = 0;  // where claimPorts put it, for the trace
  SerialLine* line_ = nullptr;
  IrqWire irq_;
  bool irqLevel_ = false;
  std::uint8_t iir_ = IIR_NO_INT;

  std::array<std::uint8_t, kFifoDepth> rx_{};
  std::size_t rxHead_ = 0;
  std::size_t rxCount_ = 0;

  std::uint16_t divisor_;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_;
  std::uint8_t mcr_;
  std::uint8_t msr_ = 0;
  std::uint8_t lsrErrors_ = 0;
  std::uint8_t scratch_ = 0;
  // THR, or the transmit FIFO: the bytes the line has not taken yet.
  std::array<std::uint8_t, kFifoDepth> tx_{};
  std::size_t txHead_ = 0;
  std::size_t txCount_ = 0;
  bool fifoEnabled_ = false;
  std::uint8_t iirFifoBits_ = 0;  // IIR bits 7..6 for the FIFO state
  std::size_t trigger_ = 1;
  // The interrupt sources that are active, as their IER enable bits: kept
  // where each changes, so that the interrupt update is a look-up.
  std::uint8_t sources_ = 0;
  bool touched_ = false;
  bool shortcuts_;
  // An IIR read takes its own path: touched, shortcuts on.
  bool iirPlain_ = false;
  // A THR write goes to the line: touched, a line attached, neither the
  // divisor latch nor a break set.
  bool plainSend_ = false;
  // An LSR read changes nothing: touched, no error bits to clear.
  bool lsrPlain_ = false;
};

}  // namespace platform::hw
