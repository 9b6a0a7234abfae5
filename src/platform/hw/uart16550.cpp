#include "platform/hw/uart16550.h"

namespace platform::hw {

Uart16550::Uart16550(UartVariant variant, UartReset reset)
    : variant_(variant), divisor_(reset.divisor), lcr_(reset.lcr), mcr_(reset.mcr & MCR_WRITABLE) {}

void Uart16550::connectIrq(IrqWire wire) {
  irq_ = wire;
  irqLevel_ = false;
  refresh();
}

void Uart16550::attachLine(SerialLine* line) {
  if (line_ != nullptr && thrFull_) line_->transmit(thr_);
  thrFull_ = false;
  line_ = line;
  if (line_ != nullptr) line_->setModemOutputs((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
  // The first levels count as the state at power-on, not as changes.
  takeModemInputs();
  msr_ = static_cast<std::uint8_t>(msr_ & ~MSR_DELTAS);
  pullFromLine();
  refresh();
}

bool Uart16550::hasFifo() const {
  return variant_ == UartVariant::k16550 || variant_ == UartVariant::k16550A;
}

std::size_t Uart16550::rxDepth() const {
  return fifoEnabled_ && variant_ == UartVariant::k16550A ? kFifoDepth : 1;
}

void Uart16550::refresh() {
  std::uint8_t fifoBits = 0;
  if (fifoEnabled_) {
    fifoBits = variant_ == UartVariant::k16550A ? IIR_FIFO_ENABLED : IIR_FIFO_BROKEN;
  }
  std::uint8_t cause = IIR_NO_INT;
  if ((ier_ & IER_ELSI) != 0 && (lsrErrors_ & LSR_ERRORS) != 0) {
    cause = IIR_LINE_STATUS;
  } else if ((ier_ & IER_ERBFI) != 0 && rxCount_ > 0) {
    cause = (fifoEnabled_ && rxCount_ < trigger_) ? IIR_RX_TIMEOUT : IIR_RX_DATA;
  } else if ((ier_ & IER_ETBEI) != 0 && threInterrupt_) {
    cause = IIR_THRE;
  } else if ((ier_ & IER_EDSSI) != 0 && (msr_ & MSR_DELTAS) != 0) {
    cause = IIR_MODEM_STATUS;
  }
  iir_ = static_cast<std::uint8_t>(fifoBits | cause);
  const bool level = cause != IIR_NO_INT && (mcr_ & MCR_OUT2) != 0;
  if (level == irqLevel_) return;
  irqLevel_ = level;
  if (irq_.set != nullptr) irq_.set(irq_.context, level);
}

std::uint8_t Uart16550::lsr() const {
  std::uint8_t v = lsrErrors_;
  if (rxCount_ > 0) v |= LSR_DR;
  if (!thrFull_) {
    v |= LSR_THRE;
    if (line_ == nullptr || line_->transmitterEmpty()) v |= LSR_TEMT;
  }
  return v;
}

void Uart16550::touch() {
  touched_ = true;
  if (line_ != nullptr) {
    line_->firstAccess();
    takeModemInputs();
    msr_ = static_cast<std::uint8_t>(msr_ & ~MSR_DELTAS);
    pullFromLine();
  }
}

std::uint8_t Uart16550::read(std::uint16_t offset) {
  if (variant_ == UartVariant::kAbsent) return 0xFF;
  if (!touched_) {
    touch();
    refresh();
  }
  const bool dlab = (lcr_ & LCR_DLAB) != 0;
  switch (offset) {
    case RBR: {
      if (dlab) return static_cast<std::uint8_t>(divisor_ & 0x00FF);
      if (rxCount_ == 0) return rx_[rxHead_];  // the last byte stays in the latch
      const std::uint8_t v = rx_[rxHead_];
      rxHead_ = (rxHead_ + 1) % kFifoDepth;
      --rxCount_;
      pullFromLine();
      refresh();
      return v;
    }
    case IER:
      if (dlab) return static_cast<std::uint8_t>(divisor_ >> 8);
      return ier_;
    case IIR: {
      const std::uint8_t v = iir_;
      if ((v & IIR_CAUSE_MASK) == IIR_THRE) {
        threInterrupt_ = false;
        refresh();
      }
      return v;
    }
    case LCR:
      return lcr_;
    case MCR:
      return mcr_;
    case LSR: {
      const std::uint8_t v = lsr();
      if (lsrErrors_ != 0) {
        lsrErrors_ = 0;
        refresh();
      }
      return v;
    }
    case MSR: {
      const std::uint8_t v = msr_;
      if ((msr_ & MSR_DELTAS) != 0) {
        msr_ = static_cast<std::uint8_t>(msr_ & ~MSR_DELTAS);
        refresh();
      }
      return v;
    }
    case SCR:
      return variant_ == UartVariant::k8250B ? 0xFF : scratch_;
    default:
      return 0xFF;
  }
}

void Uart16550::transmit(std::uint8_t byte) {
  if (thrFull_) {
    // A part would overwrite the held byte; nothing is lost here (only a
    // driver that ignores THRE gets this far).
    line_->transmit(thr_);
    thrFull_ = false;
  }
  if (line_->transmitReady()) {
    line_->transmit(byte);
    threInterrupt_ = true;  // the holding register empties into the line at once
    // CTS falls as soon as the line's buffer is full.
    if (!line_->transmitReady()) takeModemInputs();
  } else {
    thr_ = byte;
    thrFull_ = true;
    threInterrupt_ = false;
  }
}

void Uart16550::releaseHeldByte() {
  if (!thrFull_ || !line_->transmitReady()) return;
  thrFull_ = false;
  line_->transmit(thr_);
  threInterrupt_ = true;
  if (!line_->transmitReady()) takeModemInputs();
}

void Uart16550::write(std::uint16_t offset, std::uint8_t value) {
  if (variant_ == UartVariant::kAbsent) return;
  if (!touched_) {
    touch();
    refresh();
  }
  const bool dlab = (lcr_ & LCR_DLAB) != 0;
  switch (offset) {
    case THR:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        return;
      }
      if (line_ != nullptr && (lcr_ & LCR_BREAK) == 0) {
        transmit(value);
      } else {
        threInterrupt_ = true;  // the byte goes nowhere
      }
      break;
    case IER:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        return;
      }
      // Enabling the interrupt with THR empty raises it at once.
      if ((value & IER_ETBEI) != 0 && (ier_ & IER_ETBEI) == 0 && !thrFull_) threInterrupt_ = true;
      ier_ = static_cast<std::uint8_t>(value & IER_WRITABLE);
      break;
    case FCR: {
      if (!hasFifo()) return;
      const bool enable = (value & FCR_ENABLE) != 0;
      if (enable != fifoEnabled_) clearRxFifo();
      fifoEnabled_ = enable;
      if (enable) {
        if ((value & FCR_CLEAR_RX) != 0) clearRxFifo();
        trigger_ = variant_ == UartVariant::k16550A
                       ? kFifoTriggerLevels[(value & FCR_TRIGGER_MASK) >> FCR_TRIGGER_SHIFT]
                       : 1;
      }
      pullFromLine();
      break;
    }
    case LCR: {
      const bool breakWas = (lcr_ & LCR_BREAK) != 0;
      lcr_ = value;
      const bool breakNow = (lcr_ & LCR_BREAK) != 0;
      if (line_ != nullptr && breakWas != breakNow) line_->setBreak(breakNow);
      return;
    }
    case MCR:
      mcr_ = static_cast<std::uint8_t>(value & MCR_WRITABLE);
      if (line_ != nullptr) line_->setModemOutputs((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
      takeModemInputs();
      pullFromLine();
      break;
    case SCR:
      scratch_ = value;
      return;
    default:
      return;
  }
  refresh();
}

void Uart16550::lineChanged() {
  if (variant_ == UartVariant::kAbsent) return;
  takeModemInputs();
  pullFromLine();
  if (line_ != nullptr) releaseHeldByte();
  refresh();
}

void Uart16550::receiveBreak() {
  lsrErrors_ = static_cast<std::uint8_t>(lsrErrors_ | LSR_BI | LSR_FE);
  refresh();
}

void Uart16550::pullFromLine() {
  if (line_ == nullptr || (mcr_ & MCR_RTS) == 0) return;
  while (rxCount_ < rxDepth() && line_->receiveReady()) {
    rx_[(rxHead_ + rxCount_) % kFifoDepth] = line_->receive();
    ++rxCount_;
  }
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
  msr_ = static_cast<std::uint8_t>(levels | deltas);
}

void Uart16550::clearRxFifo() {
  rxHead_ = 0;
  rxCount_ = 0;
}

}  // namespace platform::hw
