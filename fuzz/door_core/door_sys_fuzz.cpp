// DOOR.SYS from any bytes: a drop or an error, fields within bounds, and
// the file written back with the time left reads again with that time and
// everything else as before.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "door/core/door_sys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes are the minutes left to write back.
  const auto minutes = static_cast<std::int16_t>((data[0] | data[1] << 8) & 0x7FFF);
  const std::span<const std::uint8_t> file(data + 2, size - 2);
  const auto result = door::core::parseDoorSys(file);
  if (result.drop.has_value() == !result.error.empty()) abort();
  const auto updated = door::core::updateDoorSys(file, minutes, 7);
  if (!result.drop) return 0;
  const door::core::DoorSys& before = *result.drop;
  if (before.comPort > 8 || before.minutesLeft < 0 || before.node > 65535) abort();
  door::session::DropRecord record;
  door::core::fillDropRecord(before, record);

  const auto again = door::core::parseDoorSys(updated);
  // Longer numbers may push a line past its bound; anything else reads.
  if (!again.drop) {
    if (again.error.find("longer than") == std::string::npos &&
        again.error.find("larger than") == std::string::npos) {
      abort();
    }
    return 0;
  }
  const door::core::DoorSys& after = *again.drop;
  if (after.minutesLeft != minutes || after.securityLevel != 7 ||
      after.userName.view() != before.userName.view() || after.node != before.node ||
      after.comPort != before.comPort || after.ansi != before.ansi) {
    abort();
  }
  return 0;
}
