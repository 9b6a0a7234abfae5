#pragma once
// The register map of the 8259A interrupt controller and where the two of
// an AT sit: the one place that names them, for the controller model and
// for the drivers that program it.
//
// Per chip:
//   base + 0  write  ICW1 (bit 4 set) | OCW2 (bits 4..3 = 00) | OCW3 (bits 4..3 = 01)
//             read   IRR or ISR, as the last OCW3 selected (IRR after reset)
//   base + 1  write  OCW1 = interrupt mask (IMR), or ICW2..ICW4 during initialisation
//             read   IMR

#include <cstdint>

namespace platform::hw {

inline constexpr std::uint16_t kPicMasterCommand = 0x20;
inline constexpr std::uint16_t kPicMasterData = 0x21;
inline constexpr std::uint16_t kPicSlaveCommand = 0xA0;
inline constexpr std::uint16_t kPicSlaveData = 0xA1;
inline constexpr std::uint16_t kPicCommandOffset = 0;
inline constexpr std::uint16_t kPicDataOffset = 1;
inline constexpr std::uint16_t kPicRegisterCount = 2;

inline constexpr int kPicLines = 8;

// Command port writes.
inline constexpr std::uint8_t kIcw1 = 0x10;  // initialisation word 1 marker
inline constexpr std::uint8_t kIcw1NeedIcw4 = 0x01;
inline constexpr std::uint8_t kIcw1Single = 0x02;
inline constexpr std::uint8_t kIcw2VectorMask = 0xF8;
inline constexpr std::uint8_t kOcwSelectMask = 0x18;  // tells OCW2 from OCW3
inline constexpr std::uint8_t kOcw2Eoi = 0x20;        // non-specific end of interrupt
inline constexpr std::uint8_t kOcw2Specific = 0x40;   // with EOI: the level in bits 2..0
inline constexpr std::uint8_t kOcw2LevelMask = 0x07;
inline constexpr std::uint8_t kOcw3 = 0x08;
inline constexpr std::uint8_t kOcw3ReadRegister = 0x02;  // bit 0 then chooses IRR or ISR
inline constexpr std::uint8_t kOcw3ChooseIsr = 0x01;
inline constexpr std::uint8_t kOcw3ReadIrr = 0x0A;
inline constexpr std::uint8_t kOcw3ReadIsr = 0x0B;

// The slave's INT output drives master input 2.
inline constexpr int kCascadeInput = 2;
inline constexpr std::uint8_t kCascadeBit = 1u << kCascadeInput;
inline constexpr std::uint8_t kMasterVectorBase = 0x08;  // as the BIOS programs them
inline constexpr std::uint8_t kSlaveVectorBase = 0x70;
inline constexpr std::uint8_t kSpuriousLine = 7;  // INTA with nothing pending

// IRQ 0..15 to its chip's data port and mask bit.
constexpr std::uint16_t picDataPort(int irq) {
  return irq < kPicLines ? kPicMasterData : kPicSlaveData;
}
constexpr std::uint8_t picMaskBit(int irq) {
  return static_cast<std::uint8_t>(1u << (irq & (kPicLines - 1)));
}

}  // namespace platform::hw
