#pragma once
// PC speaker. There is no speaker on the host: tones are recorded (for
// tests) and take their time; the bell may also ring the sysop terminal's
// bell.

#include <cstdint>
#include <vector>

namespace platform::bios {

struct Tone {
  std::uint16_t frequencyHz;
  std::int64_t durationMs;
  bool operator==(const Tone&) const = default;
};

// Starts a tone (Pascal's Sound); the running tone ends at noSound or at
// the next sound call, and is recorded then with its measured duration.
void sound(std::uint16_t frequencyHz);
void noSound();

// The tones played so far, oldest first.
const std::vector<Tone>& recordedTones();
void clearRecordedTones();

// Rings the sysop terminal's bell once (when there is a terminal).
void ringTerminalBell();

}  // namespace platform::bios
