#pragma once
// Start-up of the shared utilities, run first by the port layer's own
// start-up. Nothing is left to do at run time here: the tick count, the
// allocation policy and the CRC-32 table need nothing, and the delay's
// figure is measured when first asked for (serial/util/delay.h).

namespace serial::util {

void startUtilities();

}  // namespace serial::util
