/*
 * Carries out port writes, interrupt acknowledges and tracing for a cascaded pair of interrupt
 * controllers. A port write changes one chip, then the slave's output is fed into the master and
 * the master's output drives the processor's INTR. The processor side asks pending() and then
 * acknowledge(), which moves a request into service and yields its vector. State flows one way,
 * slave to master to processor, so updates must run in that order.
 */
#include "platform/hw/pic8259.h"

#include <bit>
#include <cstdio>

namespace platform::hw {

namespace {

namespace trace = base::trace;
constexpr trace::Category kIrqTrace = trace::Category::kIrq;

}  // namespace

Pic8259::Pic8259(std::uint8_t vectorBase, int firstIrq)
    : vectorBase_(vectorBase), firstIrq_(firstIrq) {}

std::uint8_t Pic8259::read(std::uint16_t offset) {
  if (offset == kPicDataOffset) return imr_;
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == kPicCommandOffset) {
    if ((value & kIcw1) != 0) {
      // The input levels survive ICW1, so a line that is still high requests again only after it
      // falls and rises.
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      readIsr_ = false;
      needIcw4_ = (value & kIcw1NeedIcw4) != 0;
      single_ = (value & kIcw1Single) != 0;
      // Data writes now step through the initialisation words: after command 11h the steps run 2,
      // 3, 4, 0, and the next data write is a mask again.
      initStep_ = 2;
    } else if ((value & kOcwSelectMask) == kOcw3) {
      if ((value & kOcw3ReadRegister) != 0) readIsr_ = (value & kOcw3ChooseIsr) != 0;
    } else if ((value & kOcw2Eoi) != 0) {
      if ((value & kOcw2Specific) != 0) {
        isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << (value & kOcw2LevelMask)));
      } else {
        // Clears the lowest set bit: 24h becomes 20h, and 0 stays 0.
        isr_ = static_cast<std::uint8_t>(isr_ & (isr_ - 1));  // the highest priority in service
      }
    }
    return;
  }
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
    default: {
      // Decided before the store, while the old mask is still there to compare.
      const bool traced = trace::on(kIrqTrace) && value != imr_;
      imr_ = value;
      if (traced) traceMask();
      break;
    }
  }
}

std::uint8_t Pic8259::acknowledge(int line) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
  isr_ = static_cast<std::uint8_t>(isr_ | bit);
  return static_cast<std::uint8_t>(vectorBase_ + line);
}

// A request that arrives while its line is in service is not shown: the
// service loop that runs takes it (a UART asks again for every byte that
// its transmit interrupt sends).
void Pic8259::traceRaised(std::uint8_t bit) const {
  if ((isr_ & bit) != 0) return;
  trace::event(kIrqTrace, "IRQ%d raised%s", firstIrq_ + std::countr_zero(unsigned{bit}),
               (imr_ & bit) != 0 ? " (masked)" : "");
}

void Pic8259::traceMask() const {
  // Eight entries of at most three characters fit with room to spare.
  char unmasked[40] = "";
  std::size_t at = 0;
  for (int line = 0; line < kPicLines; ++line) {
    if ((imr_ & (1u << line)) != 0) continue;
    at += static_cast<std::size_t>(
        std::snprintf(unmasked + at, sizeof unmasked - at, " %d", firstIrq_ + line));
  }
  trace::event(kIrqTrace, "%s mask %02X, IRQs open:%s", firstIrq_ == 0 ? "master" : "slave", imr_,
               at == 0 ? " none" : unmasked);
}

PicPair::PicPair()
    : master_(kMasterVectorBase),
      slave_(kSlaveVectorBase, kPicLines),
      masterPort_(*this, master_, false),
      slavePort_(*this, slave_, true) {
  // The BIOS leaves every line masked but the cascade.
  master_.write(kPicDataOffset, static_cast<std::uint8_t>(~kCascadeBit));
  // No initialisation is under way, so both data writes land in the mask.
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
  if (isSlave_) pair_.updateCascade();
  pair_.updateOutput();
}

void PicPair::updateCascade() {
  master_.setInput(kCascadeInput, slave_.interruptOutput());
}

void PicPair::traceServed(int irq, std::uint8_t vector) {
  if (irq < 0) {
    trace::event(kIrqTrace, "spurious interrupt, vector %02X", vector);
  } else {
    trace::event(kIrqTrace, "IRQ%d served, vector %02X", irq, vector);
  }
}

bool PicPair::pending() const {
  return master_.interruptOutput();
}

std::uint8_t PicPair::acknowledge() {
  const int line = master_.pendingLine();
  // No ISR bit is set here, so this interrupt leaves nothing in service; with base 08h the vector
  // is 0Fh.
  if (line < 0) {
    const auto vector = static_cast<std::uint8_t>(master_.vectorBase() + kSpuriousLine);
    if (trace::on(kIrqTrace)) traceServed(-1, vector);
    return vector;
  }
  if (line == kCascadeInput) {
    const int slaveLine = slave_.pendingLine();
    // The master's input 2 goes into service even when the slave has nothing to offer.
    master_.acknowledge(line);
    const std::uint8_t vector =
        slaveLine >= 0 ? slave_.acknowledge(slaveLine)
                       : static_cast<std::uint8_t>(slave_.vectorBase() + kSpuriousLine);
    // Taking the request can lower the slave's output. The master must see that fall, or the
    // slave's next request would make no rising edge and be lost.
    updateCascade();
    updateOutput();
    if (trace::on(kIrqTrace)) traceServed(slaveLine >= 0 ? kPicLines + slaveLine : -1, vector);
    return vector;
  }
  const std::uint8_t vector = master_.acknowledge(line);
  updateOutput();
  if (trace::on(kIrqTrace)) traceServed(line, vector);
  return vector;
}

}  // namespace platform::hw
