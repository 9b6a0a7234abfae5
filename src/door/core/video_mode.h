#pragma once
// The console's video mode as one word: the BIOS mode in the low byte, and
// kFont8x8 when the 8x8 font gives 43/50 lines, so that a change of lines
// counts as a change of mode.

#include <cstdint>

namespace door::core {

inline constexpr std::uint16_t kFont8x8 = 0x100;

std::uint16_t currentVideoMode();
void setVideoModeWord(std::uint16_t mode);

}  // namespace door::core
