#include "platform/hw/pic8259.h"

namespace platform::hw {

Pic8259::Pic8259(std::uint8_t vectorBase) : vectorBase_(vectorBase) {}

std::uint8_t Pic8259::read(std::uint16_t offset) {
  if (offset == 1) return imr_;
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == 0) {
    if ((value & kIcw1) != 0) {
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      readIsr_ = false;
      needIcw4_ = (value & kIcw1NeedIcw4) != 0;
      single_ = (value & kIcw1Single) != 0;
      initStep_ = 2;
    } else if ((value & 0x18) == kOcw3) {
      if ((value & 0x02) != 0) readIsr_ = (value & 0x01) != 0;
    } else if ((value & kOcw2Eoi) != 0) {
      if ((value & kOcw2Specific) != 0) {
        isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << (value & 7)));
      } else {
        for (int line = 0; line < 8; ++line) {
          if ((isr_ & (1u << line)) != 0) {
            isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << line));
            break;
          }
        }
      }
    }
    return;
  }
  switch (initStep_) {
    case 2:
      vectorBase_ = static_cast<std::uint8_t>(value & 0xF8);
      initStep_ = single_ ? (needIcw4_ ? 4 : 0) : 3;
      break;
    case 3:
      initStep_ = needIcw4_ ? 4 : 0;
      break;
    case 4:
      initStep_ = 0;
      break;
    default:
      imr_ = value;
      break;
  }
}

void Pic8259::setInput(int line, bool level) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  const bool was = (levels_ & bit) != 0;
  if (level) {
    levels_ = static_cast<std::uint8_t>(levels_ | bit);
    if (!was) irr_ = static_cast<std::uint8_t>(irr_ | bit);
  } else {
    levels_ = static_cast<std::uint8_t>(levels_ & ~bit);
    irr_ = static_cast<std::uint8_t>(irr_ & ~bit);  // a request must last until INTA
  }
}

int Pic8259::pendingLine() const {
  for (int line = 0; line < 8; ++line) {
    const auto bit = static_cast<std::uint8_t>(1u << line);
    if ((isr_ & bit) != 0) return -1;  // fixed priority: 0 highest
    if ((irr_ & bit) != 0 && (imr_ & bit) == 0) return line;
  }
  return -1;
}

std::uint8_t Pic8259::acknowledge(int line) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
  isr_ = static_cast<std::uint8_t>(isr_ | bit);
  return static_cast<std::uint8_t>(vectorBase_ + line);
}

PicPair::PicPair()
    : master_(kMasterVectorBase),
      slave_(kSlaveVectorBase),
      masterPort_(*this, master_),
      slavePort_(*this, slave_) {
  // The BIOS leaves every line masked but the cascade.
  master_.write(1, 0xFB);
  slave_.write(1, 0xFF);
  io::claim(kPicMasterCommand, 2, &masterPort_);
  io::claim(kPicSlaveCommand, 2, &slavePort_);
}

PicPair::~PicPair() {
  io::release(kPicMasterCommand, 2);
  io::release(kPicSlaveCommand, 2);
}

void PicPair::Port::write(std::uint16_t offset, std::uint8_t value) {
  chip_.write(offset, value);
  pair_.updateCascade();
}

void PicPair::setIrq(int irq, bool level) {
  if (irq < 0 || irq > 15) return;
  if (irq < 8) {
    master_.setInput(irq, level);
  } else {
    slave_.setInput(irq - 8, level);
    updateCascade();
  }
}

void PicPair::updateCascade() {
  master_.setInput(kCascadeInput, slave_.interruptOutput());
}

bool PicPair::pending() const {
  return master_.pendingLine() >= 0;
}

std::uint8_t PicPair::acknowledge() {
  const int line = master_.pendingLine();
  if (line < 0) return static_cast<std::uint8_t>(master_.vectorBase() + 7);  // spurious
  if (line == kCascadeInput) {
    const int slaveLine = slave_.pendingLine();
    master_.acknowledge(line);
    const std::uint8_t vector = slaveLine >= 0 ? slave_.acknowledge(slaveLine)
                                               : static_cast<std::uint8_t>(slave_.vectorBase() + 7);
    updateCascade();
    return vector;
  }
  return master_.acknowledge(line);
}

}  // namespace platform::hw
