#include "serial/util/startup.h"

#include "serial/util/delay.h"

namespace serial::util {

void startUtilities() {
  calibrateDelay();
}

}  // namespace serial::util
