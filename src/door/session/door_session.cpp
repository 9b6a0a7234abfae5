#include "door/session/door_session.h"

namespace door::core {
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

}  // namespace door::core
