/*
 * An empty start-up step; calling it changes no state.
 */
#include "serial/util/startup.h"

namespace serial::util {

void startUtilities() {}

}  // namespace serial::util
