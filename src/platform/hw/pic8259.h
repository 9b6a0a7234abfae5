#pragma once
// The two cascaded 8259A interrupt controllers of an AT.
//
// Registers and command bits: pic8259_registers.h.
// Inputs are edge-triggered: a rising input sets its IRR bit, which stays
// set while the input is high and is cleared by the acknowledge. The
// slave's INT output drives master input 2.

#include <bit>
#include <cstdint>

#include "base/trace.h"
#include "platform/cpu/interrupts.h"
#include "platform/hw/pic8259_registers.h"
#include "platform/io/bus.h"

namespace platform::hw {

class Pic8259 {
 public:
  // firstIrq: the IRQ number of input 0 (0 for the master, 8 for the
  // slave), for the trace.
  explicit Pic8259(std::uint8_t vectorBase, int firstIrq = 0);

  std::uint8_t read(std::uint16_t offset);
  void write(std::uint16_t offset, std::uint8_t value);

  // Inline, with the pair's below: an IRQ line moves a few times for every
  // byte a UART sends.
  void setInput(int line, bool level) { setInputBit(static_cast<std::uint8_t>(1u << line), level); }
  // The same for the input whose bit is given.
  [[gnu::always_inline]] void setInputBit(std::uint8_t bit, bool level) {
    if (level) {
      if ((levels_ & bit) == 0) {
        irr_ = static_cast<std::uint8_t>(irr_ | bit);
        if (base::trace::on(base::trace::Category::kIrq)) traceRaised(bit);
      }
      levels_ = static_cast<std::uint8_t>(levels_ | bit);
    } else {
      levels_ = static_cast<std::uint8_t>(levels_ & ~bit);
      irr_ = static_cast<std::uint8_t>(irr_ & ~bit);  // a request must last until INTA
    }
  }
  // The highest-priority request that is unmasked and above everything in
  // service, or -1.
  int pendingLine() const {
    const unsigned requests = irr_ & ~imr_ & 0xFFu;
    if (requests == 0) return -1;
    // Fixed priority, 0 highest: a line in service at the same level or
    // above holds the request back.
    const int line = std::countr_zero(requests);
    const unsigned sameOrAbove = (2u << line) - 1;
    return (isr_ & sameOrAbove) != 0 ? -1 : line;
  }
  bool interruptOutput() const {
    // pendingLine() >= 0 without the line number.
    const unsigned requests = irr_ & ~imr_ & 0xFFu;
    const unsigned highest = requests & (0u - requests);
    return requests != 0 && (isr_ & (2 * highest - 1)) == 0;
  }
  // INTA: the line moves from IRR to ISR; returns its vector.
  std::uint8_t acknowledge(int line);

  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t imr() const { return imr_; }
  std::uint8_t vectorBase() const { return vectorBase_; }
  int firstIrq() const { return firstIrq_; }

 private:
  [[gnu::cold]] void traceRaised(std::uint8_t bit) const;
  [[gnu::cold]] void traceMask() const;

  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0;
  std::uint8_t levels_ = 0;
  std::uint8_t vectorBase_;
  int firstIrq_;
  bool readIsr_ = false;
  int initStep_ = 0;  // 0 = operating; 2..4 = expecting ICW2..ICW4
  bool needIcw4_ = false;
  bool single_ = false;
};

// Both chips, wired: claims their ports and answers the processor.
class PicPair : public cpu::InterruptController {
 public:
  PicPair();
  ~PicPair() override;
  PicPair(const PicPair&) = delete;
  PicPair& operator=(const PicPair&) = delete;

  // IRQ 0..15 input level.
  void setIrq(int irq, bool level) {
    if (irq < 0 || irq > 15) return;
    if (irq < kPicLines) {
      master_.setInput(irq, level);
    } else {
      slave_.setInput(irq - kPicLines, level);
      updateCascade();
    }
    updateOutput();
  }
  // A master input by its bit (IRQ 0..7), for wires resolved in advance.
  // Set twice for every byte a UART sends, mostly inside its interrupt
  // service, where nothing asks for the output: a rise raises the
  // processor's INTR as a hint (its delivery asks pending() before it
  // acknowledges), a fall leaves it, since it can only lower the output.
  [[gnu::always_inline]] void setMasterInput(std::uint8_t bit, bool level) {
    master_.setInputBit(bit, level);
    if (level) cpu::setInterruptRequest(true);
  }

  bool pending() const override;
  std::uint8_t acknowledge() override;

  Pic8259& master() { return master_; }
  Pic8259& slave() { return slave_; }

 private:
  class Port final : public io::PortDevice {
   public:
    Port(PicPair& pair, Pic8259& chip, bool slave) : pair_(pair), chip_(chip), isSlave_(slave) {}
    std::uint8_t read(std::uint16_t offset) override { return chip_.read(offset); }
    void write(std::uint16_t offset, std::uint8_t value) override;

   private:
    PicPair& pair_;
    Pic8259& chip_;
    bool isSlave_;  // only a write to the slave can change the cascade input
  };

  void updateCascade();
  [[gnu::cold]] static void traceServed(int irq, std::uint8_t vector);
  // Drives the processor's INTR input from the master's output.
  void updateOutput() { cpu::setInterruptRequest(master_.interruptOutput()); }

  Pic8259 master_;
  Pic8259 slave_;
  Port masterPort_;
  Port slavePort_;
};

}  // namespace platform::hw
