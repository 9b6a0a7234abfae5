#pragma once
// The machine's identity as the BIOS reports it: the ROM model byte at
// F000:FFFE and the system-configuration call (INT 15h, AH = C0h), whose
// table at ES:BX holds, from byte 0: the table length (word), the model
// byte, the submodel byte, the BIOS revision and feature bytes.
//
// The default machine is an AT-class ISA machine (model FCh, submodel 01h),
// which puts COM3 and COM4 at their ISA addresses.

#include <array>
#include <cstdint>

namespace platform::hw {

inline constexpr std::uint8_t kModelAt = 0xFC;
inline constexpr std::uint8_t kModelPc = 0xFF;
inline constexpr std::uint8_t kModelPs2Model80 = 0xF8;

using ConfigurationTable = std::array<std::uint8_t, 10>;

struct MachineModel {
  std::uint8_t romModelByte = kModelAt;
  bool configCallSupported = true;  // false: the call returns with carry set
  bool tableAtNullAddress = false;  // the call returns ES:BX = 0000:0000
  ConfigurationTable table{8, 0, kModelAt, 0x01, 0x00, 0x70, 0, 0, 0, 0};
};

struct SystemConfiguration {
  bool carry = true;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  ConfigurationTable table{};  // the bytes at segment:offset
};

std::uint8_t romModelByte();
// INT 15h, AH = C0h.
SystemConfiguration systemConfiguration();

void setMachineModel(const MachineModel& model);
void resetMachineModel();

}  // namespace platform::hw
