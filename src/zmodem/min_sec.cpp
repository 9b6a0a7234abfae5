/*
 * Formats a time as minutes and seconds without hours, negative ones as zero: 3725 seconds give "
 * 62:05".
 */
#include "zmodem/min_sec.h"

#include "door/screen/text_format.h"

namespace zmodem {

base::Text formatMinSec(std::int32_t seconds) {
  if (seconds < 0) seconds = 0;
  base::Text text = door::screen::intToText(seconds / 60, 3);
  text += ':';
  const std::int32_t s = seconds % 60;
  text += static_cast<char>('0' + s / 10);
  text += static_cast<char>('0' + s % 10);
  return text;
}

}  // namespace zmodem
