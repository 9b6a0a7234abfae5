/*
 * Models two cascaded interrupt controllers. Register writes pass through a Port to its chip, then
 * the cascade and the processor's request are recomputed. An acknowledge moves the winning request
 * into service, where it holds back its own and lower priorities until an EOI; a slave interrupt
 * is in service on both chips and needs an EOI on each.
 */
#include "platform/hw/pic8259.h"

#include <bit>

namespace platform::hw {

Pic8259::Pic8259(std::uint8_t vectorBase) : vectorBase_(vectorBase) {}

std::uint8_t Pic8259::read(std::uint16_t offset) {
  if (offset == kPicDataOffset) return imr_;
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == kPicCommandOffset) {
    if ((value & kIcw1) != 0) {
      // levels_ survives initialisation, so an input that is already high requests again only
      // after it falls and rises.
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      readIsr_ = false;
      needIcw4_ = (value & kIcw1NeedIcw4) != 0;
      single_ = (value & kIcw1Single) != 0;
      initStep_ = 2;
    } else if ((value & kOcwSelectMask) == kOcw3) {
      if ((value & kOcw3ReadRegister) != 0) readIsr_ = (value & kOcw3ChooseIsr) != 0;
    } else if ((value & kOcw2Eoi) != 0) {
      if ((value & kOcw2Specific) != 0) {
        // For example, 0x64 ends level 4 whatever else is in service.
        isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << (value & kOcw2LevelMask)));
      } else {
        // Clears the lowest set bit: 0x14 becomes 0x10, and 0 stays 0.
        isr_ = static_cast<std::uint8_t>(isr_ & (isr_ - 1));  // the highest priority in service
      }
    }
    return;
  }
  // After ICW1 = 0x11 the steps run 2, 3, 4, 0: three data writes are taken as ICW2 to ICW4, and
  // the next sets the mask.
  switch (initStep_) {
    case 2:
      vectorBase_ = static_cast<std::uint8_t>(value & kIcw2VectorMask);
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

std::uint8_t Pic8259::acknowledge(int line) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
  isr_ = static_cast<std::uint8_t>(isr_ | bit);
  return static_cast<std::uint8_t>(vectorBase_ + line);
}

PicPair::PicPair()
    : master_(kMasterVectorBase),
      slave_(kSlaveVectorBase),
      masterPort_(*this, master_, false),
      slavePort_(*this, slave_, true) {
  // The BIOS leaves every line masked but the cascade.
  master_.write(kPicDataOffset, static_cast<std::uint8_t>(~kCascadeBit));
  // No initialisation is under way, so this value goes to the mask.
  slave_.write(kPicDataOffset, 0xFF);
  io::claimDirect(kPicMasterCommand, kPicRegisterCount, &masterPort_);
  io::claimDirect(kPicSlaveCommand, kPicRegisterCount, &slavePort_);
}

PicPair::~PicPair() {
  io::release(kPicMasterCommand, kPicRegisterCount);
  io::release(kPicSlaveCommand, kPicRegisterCount);
}

void PicPair::Port::write(std::uint16_t offset, std::uint8_t value) {
  chip_.write(offset, value);
  // The cascade comes first, because the output is computed from the master alone.
  if (isSlave_) pair_.updateCascade();
  pair_.updateOutput();
}

void PicPair::updateCascade() {
  master_.setInput(kCascadeInput, slave_.interruptOutput());
}

bool PicPair::pending() const {
  return master_.interruptOutput();
}

std::uint8_t PicPair::acknowledge() {
  const int line = master_.pendingLine();
  // Nothing enters service on this path.
  if (line < 0) return static_cast<std::uint8_t>(master_.vectorBase() + kSpuriousLine);
  if (line == kCascadeInput) {
    const int slaveLine = slave_.pendingLine();
    master_.acknowledge(line);
    const std::uint8_t vector =
        slaveLine >= 0 ? slave_.acknowledge(slaveLine)
                       : static_cast<std::uint8_t>(slave_.vectorBase() + kSpuriousLine);
    // The slave's output is low once its best request is in service; dropping input 2 lets a later
    // request make a new edge.
    updateCascade();
    updateOutput();
    return vector;
  }
  const std::uint8_t vector = master_.acknowledge(line);
  updateOutput();
  return vector;
}

}  // namespace platform::hw
