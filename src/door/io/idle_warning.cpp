#include "door/io/idle_warning.h"

#include "door/io/output.h"
#include "door/session/door_session.h"

namespace door::io {

void showIdleWarning() {
  saveCursor();
  doorWrite(idleWarningText(session::session().idleWarningSeconds).view());
  restoreCursor();
}

}  // namespace door::io
