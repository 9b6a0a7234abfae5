// DOOR32.SYS from any bytes: the parser either gives a drop whose fields
// are within their bounds (a handle only where line 2 names one) or an
// error naming the file, never both and never neither; the drop image it
// fills is the door's usual one.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "door/core/door32_sys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = door::core::parseDoor32Sys(std::span(data, size), "DOOR32.SYS");
  if (result.drop.has_value() == !result.error.empty()) abort();
  if (!result.drop) {
    if (result.error.rfind("DOOR32.SYS", 0) != 0) abort();
    return 0;
  }
  const door::core::Door32Sys& d = *result.drop;
  if (static_cast<int>(d.commType) > 2 || (d.handle && *d.handle < 0) || d.minutesLeft < 0 ||
      d.emulation > 4 || d.node > 65535 || (d.realName.empty() && d.alias.empty())) {
    abort();
  }
  door::session::DropRecord record;
  door::core::fillDropRecord(d, record);
  if (record.userName().empty() || record.localFlag() != (record.comPort() == 0)) abort();
  return 0;
}
