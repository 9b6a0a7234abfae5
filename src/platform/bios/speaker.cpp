/*
 * Keeps the running tone, the finished tones and the bell in one shared state. Starting a tone
 * first finishes the one before it, and only finishing records, so a running tone is not yet in
 * the list. The bell is independent of the tones and is counted even when no ring is installed.
 */
#include "platform/bios/speaker.h"

#include "platform/hw/clock.h"

namespace platform::bios {
namespace {

struct Speaker {
  bool running = false;
  std::uint16_t frequencyHz = 0;
  std::int64_t startMs = 0;
  std::vector<Tone> tones;
  std::function<void()> bell;
  std::uint32_t bellsRung = 0;
};

Speaker& speaker() {
  static Speaker s;
  return s;
}

void finishTone(Speaker& s) {
  if (!s.running) return;
  // Dropping the oldest 4096 at once means the remaining tones are moved down rarely, not on every
  // new tone.
  if (s.tones.size() >= kMaxRecordedTones) {
    s.tones.erase(s.tones.begin(), s.tones.begin() + kMaxRecordedTones / 2);
  }
  s.tones.push_back(Tone{s.frequencyHz, hw::monotonicMs() - s.startMs});
  s.running = false;
}

}  // namespace

void sound(std::uint16_t frequencyHz) {
  Speaker& s = speaker();
  finishTone(s);
  s.running = true;
  s.frequencyHz = frequencyHz;
  s.startMs = hw::monotonicMs();
}

void noSound() {
  finishTone(speaker());
}

bool toneRunning() {
  return speaker().running;
}

const std::vector<Tone>& recordedTones() {
  return speaker().tones;
}
void clearRecordedTones() {
  speaker().tones.clear();
}

void ringTerminalBell() {
  Speaker& s = speaker();
  ++s.bellsRung;
  if (s.bell) s.bell();
}

void setTerminalBell(std::function<void()> ring) {
  speaker().bell = std::move(ring);
}
std::uint32_t terminalBellsRung() {
  return speaker().bellsRung;
}

void resetSpeaker() {
  speaker() = Speaker{};
}

}  // namespace platform::bios
