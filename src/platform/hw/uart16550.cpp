#include "platform/hw/uart16550.h"

#include <cstdio>
#include <span>

#include "base/trace.h"

namespace platform::hw {

namespace {

namespace trace = base::trace;
constexpr trace::Category kUartTrace = trace::Category::kUart;

// The MSR's levels and MCR's lines by name, for the trace.
struct NamedBit {
  std::uint8_t bit;
  const char* name;
};
constexpr NamedBit kModemInputs[] = {
    {MSR_CTS, "CTS"}, {MSR_DSR, "DSR"}, {MSR_RI, "RI"}, {MSR_DCD, "DCD"}};
constexpr NamedBit kModemOutputs[] = {
    {MCR_DTR, "DTR"}, {MCR_RTS, "RTS"}, {MCR_OUT1, "OUT1"}, {MCR_OUT2, "OUT2"}, {MCR_LOOP, "LOOP"}};

// The cause IIR reports for the enabled, active sources (IER bits), by
// priority: line status, received data, THR empty, modem status.
constexpr std::array<std::uint8_t, 16> kCauseOfSources = [] {
  std::array<std::uint8_t, 16> causes{};
  for (unsigned active = 0; active < causes.size(); ++active) {
    if ((active & IER_ELSI) != 0) {
      causes[active] = IIR_LINE_STATUS;
    } else if ((active & IER_ERBFI) != 0) {
      causes[active] = IIR_RX_DATA;
    } else if ((active & IER_ETBEI) != 0) {
      causes[active] = IIR_THRE;
    } else if ((active & IER_EDSSI) != 0) {
      causes[active] = IIR_MODEM_STATUS;
    } else {
      causes[active] = IIR_NO_INT;
    }
  }
  return causes;
}();

}  // namespace

// Inline: it runs after nearly every register access, a few times for
// every byte sent, and usually finds the pin where it was.
[[gnu::always_inline]] inline void Uart16550::refresh() {
  std::uint8_t cause = kCauseOfSources[ier_ & sources_];
  if (cause == IIR_RX_DATA && fifoEnabled_ && rxCount_ < trigger_) cause = IIR_RX_TIMEOUT;
  iir_ = static_cast<std::uint8_t>(iirFifoBits_ | cause);
  const bool level = cause != IIR_NO_INT && (mcr_ & MCR_OUT2) != 0;
  if (level != irqLevel_) driveIrq(level);
}

Uart16550::Uart16550(UartVariant variant, UartReset reset, UartPaths paths)
    : variant_(variant),
      divisor_(reset.divisor),
      lcr_(reset.lcr),
      mcr_(reset.mcr & MCR_WRITABLE),
      shortcuts_(paths == UartPaths::kShortcuts) {}

void Uart16550::connectIrq(IrqWire wire) {
  irq_ = wire;
  irqLevel_ = false;
  refresh();
}

void Uart16550::attachLine(SerialLine* line) {
  while (txCount_ > 0) {
    const std::uint8_t byte = takeHeldByte();
    if (line_ != nullptr) line_->transmit(byte);
  }
  line_ = line;
  if (line_ != nullptr) line_->setModemOutputs((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
  notePlainSend();
  // The first levels count as the state at power-on, not as changes.
  takeModemInputs();
  msr_ = static_cast<std::uint8_t>(msr_ & ~MSR_DELTAS);
  noteModemDeltas();
  pullFromLine();
  refresh();
}

bool Uart16550::hasFifo() const {
  return variant_ == UartVariant::k16550 || variant_ == UartVariant::k16550A;
}

std::size_t Uart16550::rxDepth() const {
  return fifoEnabled_ && variant_ == UartVariant::k16550A ? kFifoDepth : 1;
}

std::size_t Uart16550::txDepth() const {
  return fifoEnabled_ && variant_ == UartVariant::k16550A ? kFifoDepth : 1;
}

std::uint8_t Uart16550::lsr() const {
  std::uint8_t v = lsrErrors_;
  if (rxCount_ > 0) v |= LSR_DR;
  if (txCount_ == 0) {
    v |= LSR_THRE;
    if (line_ == nullptr || line_->transmitterEmpty()) v |= LSR_TEMT;
  }
  return v;
}

void Uart16550::notePlainSend() {
  plainSend_ = shortcuts_ && touched_ && line_ != nullptr && (lcr_ & (LCR_DLAB | LCR_BREAK)) == 0;
}

void Uart16550::touch() {
  touched_ = true;
  iirPlain_ = shortcuts_;
  notePlainSend();
  noteLineErrors();
  if (line_ != nullptr) {
    takeModemInputs();
    msr_ = static_cast<std::uint8_t>(msr_ & ~MSR_DELTAS);
    noteModemDeltas();
    pullFromLine();
  }
  refresh();
}

bool Uart16550::prepare() {
  if (touched_) return true;
  if (variant_ == UartVariant::kAbsent) return false;
  touch();
  return true;
}

std::uint8_t Uart16550::read(std::uint16_t offset) {
  switch (offset) {
    case RBR:
      return readRbr();
    case IER:
      return readIer();
    case IIR:
      return readIir();
    case LCR:
      return readLcr();
    case MCR:
      return readMcr();
    case LSR:
      return readLsr();
    case MSR:
      return readMsr();
    case SCR:
      return readScr();
    default:
      return 0xFF;
  }
}

void Uart16550::write(std::uint16_t offset, std::uint8_t value) {
  switch (offset) {
    case THR:
      writeThr(value);
      break;
    case IER:
      writeIer(value);
      break;
    case FCR:
      writeFcr(value);
      break;
    case LCR:
      writeLcr(value);
      break;
    case MCR:
      writeMcr(value);
      break;
    case SCR:
      writeScr(value);
      break;
    default:
      break;
  }
}

std::uint8_t Uart16550::readRbr() {
  if (!prepare()) return 0xFF;
  if ((lcr_ & LCR_DLAB) != 0) return static_cast<std::uint8_t>(divisor_ & 0x00FF);
  if (rxCount_ == 0) return rx_[rxHead_];  // the last byte stays in the latch
  const std::uint8_t v = rx_[rxHead_];
  rxHead_ = (rxHead_ + 1) % kFifoDepth;
  --rxCount_;
  noteReceived();
  pullFromLine();
  refresh();
  return v;
}

std::uint8_t Uart16550::readIer() {
  if (!prepare()) return 0xFF;
  if ((lcr_ & LCR_DLAB) != 0) return static_cast<std::uint8_t>(divisor_ >> 8);
  return ier_;
}

std::uint8_t Uart16550::readIir() {
  if (!iirPlain_) return readIirFirst();
  const std::uint8_t v = iir_;
  if ((v & IIR_CAUSE_MASK) != IIR_THRE) return v;
  // Read once for every byte sent. THR empty was the highest cause, so the
  // modem status is the only one that can be left.
  setThreInterrupt(false);
  const std::uint8_t cause = (ier_ & sources_ & IER_EDSSI) != 0 ? IIR_MODEM_STATUS : IIR_NO_INT;
  iir_ = static_cast<std::uint8_t>(iirFifoBits_ | cause);
  const bool level = cause != IIR_NO_INT && (mcr_ & MCR_OUT2) != 0;
  if (level == irqLevel_) return v;
  if (irq_.pics == nullptr) return driveWireThen(level, v);
  driveIrq(level);
  return v;
}

std::uint8_t Uart16550::readIirFirst() {
  if (!prepare()) return 0xFF;
  return iirPlain_ ? readIir() : readIirGeneral();
}

std::uint8_t Uart16550::readIirGeneral() {
  const std::uint8_t v = iir_;
  if ((v & IIR_CAUSE_MASK) == IIR_THRE) {
    setThreInterrupt(false);
    refresh();
  }
  return v;
}

// Out of line and returning the value read, so that the IIR read calls
// out only last.
std::uint8_t Uart16550::driveWireThen(bool level, std::uint8_t value) {
  driveIrq(level);
  return value;
}

std::uint8_t Uart16550::readLcr() {
  if (!prepare()) return 0xFF;
  return lcr_;
}

std::uint8_t Uart16550::readMcr() {
  if (!prepare()) return 0xFF;
  return mcr_;
}

std::uint8_t Uart16550::readLsr() {
  // Read twice for every byte sent: the common case tests one flag and
  // calls nothing.
  if (!lsrPlain_) return readLsrAndClear();
  return lsr();
}

std::uint8_t Uart16550::readLsrAndClear() {
  if (!prepare()) return 0xFF;
  const std::uint8_t v = lsr();
  if (lsrErrors_ != 0) {
    lsrErrors_ = 0;
    noteLineErrors();
    refresh();
  }
  return v;
}

std::uint8_t Uart16550::readMsr() {
  if (!prepare()) return 0xFF;
  const std::uint8_t v = msr_;
  if ((msr_ & MSR_DELTAS) != 0) {
    msr_ = static_cast<std::uint8_t>(msr_ & ~MSR_DELTAS);
    noteModemDeltas();
    refresh();
  }
  return v;
}

std::uint8_t Uart16550::readScr() {
  if (!prepare()) return 0xFF;
  return variant_ == UartVariant::k8250B ? 0xFF : scratch_;
}

// The holding register empties into the line at once.
void Uart16550::passToLine(std::uint8_t byte) {
  line_->transmit(byte);
  setThreInterrupt(true);
  // CTS falls as soon as the line's buffer is full.
  if (!line_->transmitReady()) takeModemInputs();
}

void Uart16550::holdByte(std::uint8_t byte) {
  tx_[(txHead_ + txCount_) % kFifoDepth] = byte;
  ++txCount_;
}

std::uint8_t Uart16550::takeHeldByte() {
  const std::uint8_t byte = tx_[txHead_];
  txHead_ = (txHead_ + 1) % kFifoDepth;
  --txCount_;
  return byte;
}

// Off the common path (writeThr takes that): a byte for THR whatever it
// holds and whatever the line takes.
void Uart16550::transmit(std::uint8_t byte) {
  // A part would overwrite the held byte (or drop this one when its FIFO
  // is full); nothing is lost here (only a driver that ignores THRE gets
  // this far). More than the depth are held only when the FIFO was turned
  // off meanwhile.
  while (txCount_ >= txDepth()) line_->transmit(takeHeldByte());
  if (txCount_ == 0 && line_->transmitReady()) {
    passToLine(byte);
  } else {
    // Behind the bytes already held, whatever the line takes now.
    holdByte(byte);
    setThreInterrupt(false);
  }
}

void Uart16550::releaseHeldBytes() {
  if (txCount_ == 0 || !line_->transmitReady()) return;
  while (txCount_ > 0 && line_->transmitReady()) {
    line_->transmit(takeHeldByte());
    // CTS falls as soon as the line's buffer is full.
    if (!line_->transmitReady()) takeModemInputs();
  }
  if (txCount_ == 0) setThreInterrupt(true);
}

// THR has emptied into the line at once and nothing else changed.
[[gnu::always_inline]] inline void Uart16550::raiseThreCause() {
  setThreInterrupt(true);
  if ((ier_ & IER_ETBEI) == 0 || (iir_ & IIR_CAUSE_MASK) > IIR_THRE) return;
  iir_ = static_cast<std::uint8_t>(iirFifoBits_ | IIR_THRE);
  const bool level = (mcr_ & MCR_OUT2) != 0;
  if (level != irqLevel_) driveIrq(level);
}

void Uart16550::writeThr(std::uint8_t value) {
  // Written once for every byte sent. The common case: the byte is a store
  // into the line's window, which leaves the line's room as it was, so THR
  // empty is the one source that changes; it becomes the cause unless line
  // status or received data (above it) already is. Nothing here calls out
  // but a shared IRQ wire, last.
  if (plainSend_ && txCount_ == 0 && line_->transmitReady()) {
    if (!line_->takesInPlace()) {
      sendThroughLine(value);
      return;
    }
    line_->transmit(value);
    raiseThreCause();
    return;
  }
  writeThrOtherwise(value);
}

// A plain line that takes the byte in its own code (telnet, UTF-8, no
// window lent).
void Uart16550::sendThroughLine(std::uint8_t value) {
  line_->transmit(value);
  if (line_->transmitReady()) {
    raiseThreCause();
    return;
  }
  setThreInterrupt(true);
  takeModemInputs();  // CTS falls as soon as the line's buffer is full
  refresh();
}

void Uart16550::writeThrOtherwise(std::uint8_t value) {
  if (!prepare()) return;
  if ((lcr_ & LCR_DLAB) != 0) {
    divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
    return;
  }
  if (line_ != nullptr && (lcr_ & LCR_BREAK) == 0) {
    transmit(value);
  } else {
    setThreInterrupt(true);  // the byte goes nowhere
  }
  refresh();
}

void Uart16550::writeIer(std::uint8_t value) {
  // The driver's kick writes the value IER already holds, once for every
  // byte sent: nothing the interrupt depends on changes.
  if (plainSend_ && (value & IER_WRITABLE) == ier_) return;
  // The first access goes out of line, so this saves nothing on its way.
  if (!touched_) {
    writeIerFirst(value);
    return;
  }
  if ((lcr_ & LCR_DLAB) != 0) {
    divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
    return;
  }
  const auto ier = static_cast<std::uint8_t>(value & IER_WRITABLE);
  if (ier == ier_) return;
  // Enabling the interrupt with THR empty raises it at once.
  if ((ier & IER_ETBEI) != 0 && (ier_ & IER_ETBEI) == 0 && txCount_ == 0) setThreInterrupt(true);
  ier_ = ier;
  refresh();
}

void Uart16550::writeIerFirst(std::uint8_t value) {
  if (prepare()) writeIer(value);
}

void Uart16550::writeFcr(std::uint8_t value) {
  if (!prepare() || !hasFifo()) return;
  if (trace::on(kUartTrace)) traceFifo(value);
  const bool enable = (value & FCR_ENABLE) != 0;
  if (enable != fifoEnabled_) clearRxFifo();
  fifoEnabled_ = enable;
  iirFifoBits_ = 0;
  if (enable) iirFifoBits_ = variant_ == UartVariant::k16550A ? IIR_FIFO_ENABLED : IIR_FIFO_BROKEN;
  if (enable) {
    if ((value & FCR_CLEAR_RX) != 0) clearRxFifo();
    trigger_ = variant_ == UartVariant::k16550A
                   ? kFifoTriggerLevels[(value & FCR_TRIGGER_MASK) >> FCR_TRIGGER_SHIFT]
                   : 1;
  }
  pullFromLine();
  refresh();
}

void Uart16550::writeLcr(std::uint8_t value) {
  if (!prepare()) return;
  const bool breakWas = (lcr_ & LCR_BREAK) != 0;
  const std::uint8_t old = lcr_;
  lcr_ = value;
  notePlainSend();
  if (trace::on(kUartTrace) && value != old && (value & LCR_DLAB) == 0) traceLineSettings();
  const bool breakNow = (lcr_ & LCR_BREAK) != 0;
  if (line_ != nullptr && breakWas != breakNow) line_->setBreak(breakNow);
}

void Uart16550::writeMcr(std::uint8_t value) {
  if (!prepare()) return;
  const std::uint8_t old = mcr_;
  mcr_ = static_cast<std::uint8_t>(value & MCR_WRITABLE);
  if (trace::on(kUartTrace) && mcr_ != old) traceModemLines("MCR", mcr_, old);
  if (line_ != nullptr) line_->setModemOutputs((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
  takeModemInputs();
  pullFromLine();
  refresh();
}

void Uart16550::writeScr(std::uint8_t value) {
  if (!prepare()) return;
  scratch_ = value;
}

namespace {

// One function per register for the bus, so each access site of a driver
// goes straight to its register's code.
template <std::uint8_t (Uart16550::*Read)()>
std::uint8_t readPort(io::PortDevice* device, std::uint16_t) {
  return (static_cast<Uart16550*>(device)->*Read)();
}
template <void (Uart16550::*Write)(std::uint8_t)>
void writePort(io::PortDevice* device, std::uint16_t, std::uint8_t value) {
  (static_cast<Uart16550*>(device)->*Write)(value);
}
}  // namespace

void Uart16550::claimPorts(std::uint16_t base) {
  struct Register {
    io::PortReader read;
    io::PortWriter write;
  };
  const Register registers[kUartRegisterCount] = {
      {readPort<&Uart16550::readRbr>, writePort<&Uart16550::writeThr>},
      {readPort<&Uart16550::readIer>, writePort<&Uart16550::writeIer>},
      {readPort<&Uart16550::readIir>, writePort<&Uart16550::writeFcr>},
      {readPort<&Uart16550::readLcr>, writePort<&Uart16550::writeLcr>},
      {readPort<&Uart16550::readMcr>, writePort<&Uart16550::writeMcr>},
      {readPort<&Uart16550::readLsr>, nullptr},
      {readPort<&Uart16550::readMsr>, nullptr},
      {readPort<&Uart16550::readScr>, writePort<&Uart16550::writeScr>},
  };
  base_ = base;
  for (std::uint16_t i = 0; i < kUartRegisterCount; ++i) {
    io::claimRegister(static_cast<std::uint16_t>(base + i), this, registers[i].read,
                      registers[i].write);
  }
}

void Uart16550::lineChanged() {
  if (variant_ == UartVariant::kAbsent) return;
  takeModemInputs();
  pullFromLine();
  if (line_ != nullptr) releaseHeldBytes();
  refresh();
}

void Uart16550::receiveBreak() {
  lsrErrors_ = static_cast<std::uint8_t>(lsrErrors_ | LSR_BI | LSR_FE);
  noteLineErrors();
  refresh();
}

void Uart16550::pullFromLine() {
  if (line_ == nullptr || (mcr_ & MCR_RTS) == 0) return;
  while (rxCount_ < rxDepth() && line_->receiveReady()) {
    rx_[(rxHead_ + rxCount_) % kFifoDepth] = line_->receive();
    ++rxCount_;
  }
  noteReceived();
}

void Uart16550::takeModemInputs() {
  ModemInputs in;
  if (line_ != nullptr) in = line_->modemInputs();
  const std::uint8_t levels =
      static_cast<std::uint8_t>((in.cts ? MSR_CTS : 0) | (in.dsr ? MSR_DSR : 0) |
                                (in.ri ? MSR_RI : 0) | (in.dcd ? MSR_DCD : 0));
  const std::uint8_t old = msr_;
  std::uint8_t deltas = static_cast<std::uint8_t>(old & MSR_DELTAS);
  if (((old ^ levels) & MSR_CTS) != 0) deltas |= MSR_DCTS;
  if (((old ^ levels) & MSR_DSR) != 0) deltas |= MSR_DDSR;
  if (((old ^ levels) & MSR_DCD) != 0) deltas |= MSR_DDCD;
  if ((old & MSR_RI) != 0 && (levels & MSR_RI) == 0) deltas |= MSR_TERI;
  if (trace::on(kUartTrace) && ((old ^ levels) & ~MSR_DELTAS) != 0) {
    traceModemLines("MSR", levels, old);
  }
  msr_ = static_cast<std::uint8_t>(levels | deltas);
  noteModemDeltas();
}

void Uart16550::clearRxFifo() {
  rxHead_ = 0;
  rxCount_ = 0;
  noteReceived();
}

// "MSR CTS- DSR DCD": the lines that are up, and those that moved marked
// "+" (rose) or "-" (fell).
void Uart16550::traceModemLines(const char* name, std::uint8_t levels, std::uint8_t old) const {
  const bool outputs = name[1] == 'C';
  char text[64] = "";
  std::size_t at = 0;
  for (const NamedBit& line : outputs ? std::span<const NamedBit>(kModemOutputs)
                                      : std::span<const NamedBit>(kModemInputs)) {
    const bool up = (levels & line.bit) != 0;
    const bool moved = ((levels ^ old) & line.bit) != 0;
    if (!up && !moved) continue;
    at += static_cast<std::size_t>(std::snprintf(text + at, sizeof text - at, " %s%s", line.name,
                                                 moved ? (up ? "+" : "-") : ""));
  }
  trace::event(kUartTrace, "%03X %s%s", base_, name, at == 0 ? " (all down)" : text);
}

void Uart16550::traceLineSettings() const {
  static constexpr char kParity[] = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
  const unsigned bps = divisor_ != 0 ? 115200u / divisor_ : 0;
  trace::event(kUartTrace, "%03X LCR %02X: %d%c%d, divisor %u (%u bps)%s", base_, lcr_,
               (lcr_ & LCR_WORD_MASK) + 5, kParity[(lcr_ & LCR_PARITY_MASK) >> LCR_PARITY_SHIFT],
               (lcr_ & LCR_STOP2) != 0 ? 2 : 1, unsigned{divisor_}, bps,
               (lcr_ & LCR_BREAK) != 0 ? ", break" : "");
}

void Uart16550::traceFifo(std::uint8_t fcr) const {
  if ((fcr & FCR_ENABLE) == 0) {
    trace::event(kUartTrace, "%03X FCR %02X: FIFO off", base_, fcr);
    return;
  }
  trace::event(kUartTrace, "%03X FCR %02X: FIFO on, trigger %zu%s%s", base_, fcr,
               variant_ == UartVariant::k16550A
                   ? kFifoTriggerLevels[(fcr & FCR_TRIGGER_MASK) >> FCR_TRIGGER_SHIFT]
                   : std::size_t{1},
               (fcr & FCR_CLEAR_RX) != 0 ? ", receive cleared" : "",
               (fcr & FCR_CLEAR_TX) != 0 ? ", transmit cleared" : "");
}

}  // namespace platform::hw
