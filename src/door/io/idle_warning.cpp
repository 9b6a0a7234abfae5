/*
 * Saves and restores the cursor around the warning, so interrupted typing continues in place.
 */
#include "door/io/idle_warning.h"

#include "door/core/door_session.h"
#include "door/io/output.h"

namespace door::io {

void showIdleWarning() {
  saveCursor();
  doorWrite(idleWarningText(core::session().idleWarningSeconds).view());
  restoreCursor();
}

}  // namespace door::io
