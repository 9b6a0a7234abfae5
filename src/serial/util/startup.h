#pragma once
// Start-up of the shared utilities, run first by the port layer's own
// start-up: the delay is calibrated; the tick count, the allocation policy
// and the CRC-32 table need nothing at run time here.

namespace serial::util {

void startUtilities();

}  // namespace serial::util
