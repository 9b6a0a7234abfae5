#include "platform/bios/keyboard.h"

#include <array>

#include "platform/bios/idle.h"

namespace platform::bios {
namespace {

// How long one round of a key wait may sleep. A key, a signal or any ready
// descriptor ends the wait at once; the bound only lets periodic work run
// now and then.
constexpr int kKeyWaitMs = 500;

struct Entry {
  std::uint16_t key = 0;
  std::optional<std::uint8_t> shift;
};

struct Keyboard {
  std::array<Entry, kKeyBufferSize> ring{};
  int head = 0;
  int count = 0;
  std::uint8_t shift = 0;
};

Keyboard& keyboard() {
  static Keyboard k;
  return k;
}

bool push(Entry entry) {
  Keyboard& k = keyboard();
  if (k.count == kKeyBufferSize) return false;
  k.ring[static_cast<std::size_t>((k.head + k.count) % kKeyBufferSize)] = entry;
  ++k.count;
  return true;
}

}  // namespace

bool keyWaiting() {
  idleWait(0);
  return keyboard().count > 0;
}

bool keyInBuffer() {
  return keyboard().count > 0;
}

std::uint16_t readKey() {
  while (keyboard().count == 0) idleWait(kKeyWaitMs);
  Keyboard& k = keyboard();
  const Entry entry = k.ring[static_cast<std::size_t>(k.head)];
  k.head = (k.head + 1) % kKeyBufferSize;
  --k.count;
  if (entry.shift) k.shift = *entry.shift;
  return entry.key;
}

std::uint8_t shiftState() {
  return keyboard().shift;
}
void setShiftState(std::uint8_t state) {
  keyboard().shift = state;
}

bool pushKey(std::uint16_t key) {
  return push(Entry{key, std::nullopt});
}
bool pushKey(std::uint16_t key, std::uint8_t shift) {
  return push(Entry{key, shift});
}

int keyBufferFree() {
  return kKeyBufferSize - keyboard().count;
}

void clearKeyBuffer() {
  Keyboard& k = keyboard();
  k.head = 0;
  k.count = 0;
}

void resetKeyboard() {
  keyboard() = Keyboard{};
}

}  // namespace platform::bios
