/*
 * Answers BIOS identity queries from one process-wide machine model, which can be replaced or
 * reset; later queries see the change.
 */
#include "platform/hw/rom.h"

namespace platform::hw {
namespace {
MachineModel machine;
// Where the BIOS keeps its table (the AT's ROM).
constexpr std::uint16_t kTableSegment = 0xF000;
constexpr std::uint16_t kTableOffset = 0xE6F5;
}  // namespace

std::uint8_t romModelByte() {
  return machine.romModelByte;
}

SystemConfiguration systemConfiguration() {
  SystemConfiguration result;
  if (!machine.configCallSupported) return result;
  result.carry = false;
  // The call still succeeds: carry is clear, while the address and table keep their zero defaults.
  if (machine.tableAtNullAddress) return result;
  result.segment = kTableSegment;
  result.offset = kTableOffset;
  result.table = machine.table;
  return result;
}

void setMachineModel(const MachineModel& model) {
  machine = model;
}
void resetMachineModel() {
  machine = MachineModel{};
}

}  // namespace platform::hw
