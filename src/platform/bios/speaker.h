#pragma once
// PC speaker. There is no speaker on the host: tones are recorded (for
// tests) and take their time; the bell may also ring the sysop terminal's
// bell.

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::bios {

struct Tone {
  std::uint16_t frequencyHz;
  std::int64_t durationMs;
  bool operator==(const Tone&) const = default;
};

// Starts a tone (Pascal's Sound); the running tone ends at noSound or at
// the next sound call, and is recorded then with its duration measured on
// the clock in use (host or test clock).
void sound(std::uint16_t frequencyHz);
void noSound();
bool toneRunning();

// The tones played so far, oldest first. The record keeps the newest
// kMaxRecordedTones, so a long session cannot grow it without bound.
inline constexpr std::size_t kMaxRecordedTones = 8192;
const std::vector<Tone>& recordedTones();
void clearRecordedTones();

// Rings the sysop terminal's bell once (when there is a terminal: the
// terminal console installs the ring). Counted, for tests.
void ringTerminalBell();
void setTerminalBell(std::function<void()> ring);
std::uint32_t terminalBellsRung();

// Tests: no tone running, nothing recorded, no bell installed, count 0.
void resetSpeaker();

}  // namespace platform::bios
