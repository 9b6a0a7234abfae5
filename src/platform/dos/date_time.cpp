/*
 * Packs a calendar time into two 16-bit words, clamping each field so that none spills into its
 * neighbour's bits.
 */
#include <algorithm>

#include "platform/dos/files.h"

namespace platform::dos {

PackedDateTime packDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The packed form covers 1980..2107; times outside it stick to its ends.
  if (year < 1980) return {.time = 0, .date = (1 << 5) | 1};
  if (year > 2107) return packDateTime(2107, 12, 31, 23, 59, 58);
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, 31);
  hour = std::clamp(hour, 0, 23);
  minute = std::clamp(minute, 0, 59);
  second = std::clamp(second, 0, 59);
  // Seconds lose their lowest bit: 13:45:30 packs as 26624 + 1440 + 15 = 28079, and so does
  // 13:45:31.
  return {.time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2),
          .date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day)};
}

}  // namespace platform::dos
