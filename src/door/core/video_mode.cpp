/*
 * Reads the video mode into one word and sets it back, taking more than 25 rows as the 8x8 font.
 */
#include "door/core/video_mode.h"

#include "platform/bios/video.h"
#include "platform/console/text_console.h"

namespace door::core {
namespace {
constexpr int kNormalRows = 25;
}

std::uint16_t currentVideoMode() {
  std::uint16_t mode = platform::bios::videoMode();
  if (platform::console::screenRows() > kNormalRows) mode |= kFont8x8;
  return mode;
}

void setVideoModeWord(std::uint16_t mode) {
  platform::bios::setVideoMode(static_cast<std::uint8_t>(mode & 0xFF));
  // After the mode set, which loads its own font.
  if ((mode & kFont8x8) != 0) platform::bios::loadFont8x8();
}

}  // namespace door::core
