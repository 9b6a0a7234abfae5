#include "door/session/time.h"

#include "door/session/door_session.h"
#include "platform/dos/process.h"

namespace door::session {

std::int16_t minutesLeftAt(std::int16_t limit, std::uint16_t startHour, std::uint16_t startMinute,
                           int hour, int minute) {
  const std::int32_t start = std::int32_t{startHour} * 60 + startMinute;
  std::int32_t h = hour;
  // The clock passed midnight since the start. A call is never a day long,
  // so an earlier time of day always means the next day.
  if (std::int32_t{hour} * 60 + minute < start) h += 24;
  const std::int32_t left = limit + std::int32_t{startMinute} - minute - (h - startHour) * 60;
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(left) & 0xFFFF));
}

std::int16_t timeLeft() {
  const DoorSession& s = session();
  const platform::dos::TimeOfDay now = platform::dos::timeOfDay();
  return minutesLeftAt(s.timeLimit, s.startHour, s.startMinute, now.hour, now.minute);
}

void takeStartTime() {
  const platform::dos::TimeOfDay now = platform::dos::timeOfDay();
  session().startHour = static_cast<std::uint16_t>(now.hour);
  session().startMinute = static_cast<std::uint16_t>(now.minute);
}

}  // namespace door::session
