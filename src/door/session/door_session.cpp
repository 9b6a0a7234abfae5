/*
 * Keeps the one session in a function-local static; a reset assigns defaults in place, so
 * references stay valid.
 */
#include "door/session/door_session.h"

namespace door::session {
namespace {

DoorSession& instance() {
  static DoorSession s;
  return s;
}

}  // namespace

DoorSession& session() {
  return instance();
}

void resetSession() {
  instance() = DoorSession{};
}

}  // namespace door::session
