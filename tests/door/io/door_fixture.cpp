/*
 * Puts a scripted caller, keyboard and clock under the door, so that its waits run in test time
 * and its output can be compared. The script is kept in file-level variables, where the driver's
 * capture-free callbacks can reach it; the constructor resets it, so only one DoorTest can be in
 * use at a time. Bytes queued by receive are taken through the port driver once they are due,
 * while keys from pushKeyAt are moved into the BIOS keyboard buffer by a hook in each poll round.
 * ScriptDeadlines tells the poll how long it may wait for either.
 */
#include "door_fixture.h"

#include <algorithm>
#include <utility>

#include "door/io/caller_port.h"
#include "door/io/key_input.h"
#include "door/screen/ansi_interpreter.h"
#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/speaker.h"
#include "platform/console/text_console.h"
#include "platform/host/poll.h"
#include "platform/hw/clock.h"
#include "serial/port.h"

namespace door::io::testing {
namespace {

constexpr std::uint8_t kDcd = 0x80;

ScriptedLine scripted;
std::string transcript;
std::int64_t startMs = 0;

struct TimedKey {
  std::int64_t atMs;
  std::uint16_t key;
  std::uint8_t shift;
};
// Only the front is looked at, so keys must be queued in order of time: one due later would hold
// back those behind it. The incoming bytes follow the same rule.
std::deque<TimedKey> timedKeys;

// Wakes the idle service when the script's next key or byte is due, as a
// descriptor would for a real one.
class ScriptDeadlines : public platform::host::PollSource {
 public:
  // With no descriptor to watch, this source matters to the poll only through its timeout.
  int descriptor() const override { return -1; }
  short events() const override { return 0; }
  void onReady(short) override {}
  int timeoutMs() const override;
};
ScriptDeadlines scriptDeadlines;

std::int64_t elapsedMs() {
  return platform::hw::monotonicMs() - startMs;
}

bool ready() {
  return !scripted.incoming.empty() && scripted.incoming.front().atMs <= elapsedMs();
}

// Starts from the null driver, so calls not replaced here keep its behaviour.
serial::PortDriver scriptedDriver() {
  serial::PortDriver d = serial::nullPortDriver();
  d.portCanSend = [](serial::PortRecord*) { return scripted.room; };
  d.portPutByte = [](serial::PortRecord*, std::uint8_t byte) {
    serial::portError = serial::kPortOk;
    scripted.sent += static_cast<char>(byte);
    // Runs parallel to sent: entry i is the time at which byte i was queued.
    scripted.sentAtMs.push_back(elapsedMs());
  };
  d.portByteReady = [](serial::PortRecord*) {
    ++scripted.byteReadyCalls;
    return ready();
  };
  d.portGetByte = [](serial::PortRecord*, std::uint8_t& byte) {
    serial::portError = serial::kPortOk;
    if (!ready()) {
      byte = 0xFF;
      serial::portError = serial::kPortBufferEmpty;
      return;
    }
    byte = scripted.incoming.front().byte;
    scripted.incoming.pop_front();
    // The error is reported once, together with a byte that is still delivered and removed; the
    // exchange clears it for the next call.
    if (scripted.errorOnGet != 0) {
      serial::portError = std::exchange(scripted.errorOnGet, 0);
    }
  };
  d.portModemStatus = [](serial::PortRecord*) -> std::uint8_t {
    return scripted.carrier ? kDcd : 0;
  };
  d.portFlush = [](serial::PortRecord*, bool input, bool) {
    ++scripted.flushes;
    // Drops only what has arrived by now. Bytes due later stay queued, as they would still be on
    // their way.
    if (input) {
      while (ready()) scripted.incoming.pop_front();
    }
  };
  return d;
}

// Only what is still to come counts: what is due already waits to be read.
int ScriptDeadlines::timeoutMs() const {
  // At 100 ms, with a key due at 100 and a byte at 250, the key is passed over and the result is
  // 150. With nothing to come it is -1, no deadline.
  const std::int64_t now = elapsedMs();
  std::int64_t next = -1;
  const auto consider = [&](std::int64_t atMs) {
    if (atMs > now && (next < 0 || atMs < next)) next = atMs;
  };
  if (!timedKeys.empty()) consider(timedKeys.front().atMs);
  if (!scripted.incoming.empty()) consider(scripted.incoming.front().atMs);
  return next < 0 ? -1 : static_cast<int>(next - now);
}

}  // namespace

DoorTest::DoorTest() {
  platform::host::resetPoll();
  // Key waits run the host poll, whose rounds deliver the timed keys.
  platform::bios::installIdleService(platform::host::pollOnce);
  platform::host::addSource(&scriptDeadlines);
  platform::hw::useTestClock({.year = 2026, .month = 3, .day = 14, .hour = 12});
  // Must follow the switch to the test clock, or script times would be measured from a host clock
  // reading.
  startMs = platform::hw::monotonicMs();
  platform::dos::resetProcess();
  // An exit becomes a ProgramExit exception, which exitCodeOf catches, instead of ending the test
  // program.
  platform::dos::setExitThrows(true);
  platform::console::reset();
  transcript.clear();
  platform::console::setTranscriptSink([](char c) { transcript += c; });
  platform::bios::resetKeyboard();
  platform::bios::clearRecordedTones();
  screen::ansiResetAll();
  session::resetSession();
  resetKeyInput();

  serial::resetPortLayer();
  scripted = ScriptedLine{};
  timedKeys.clear();
  serial::portDriver = scriptedDriver();
  callerPort = nullptr;
  hook_ = platform::host::addRoundHook([] {
    while (!timedKeys.empty() && timedKeys.front().atMs <= elapsedMs()) {
      platform::bios::pushKey(timedKeys.front().key, timedKeys.front().shift);
      timedKeys.pop_front();
    }
  });
}

// Takes back what the constructor installed for the whole process. callerPort is cleared because
// it may point at port_, which dies with this object.
DoorTest::~DoorTest() {
  platform::host::removeRoundHook(hook_);
  platform::host::removeSource(&scriptDeadlines);
  platform::bios::installIdleService(nullptr);
  platform::console::setTranscriptSink(nullptr);
  serial::portDriver = serial::nullPortDriver();
  callerPort = nullptr;
  platform::dos::setExitThrows(false);
  platform::hw::useHostClock();
}

session::DoorSession& DoorTest::session() {
  return session::session();
}

ScriptedLine& DoorTest::line() {
  return scripted;
}

void DoorTest::goRemote(bool ansi) {
  session().localMode = false;
  session().carrierCheck = true;
  session().ansiEnabled = ansi;
  callerPort = &port_;
}

void DoorTest::receive(const std::string& bytes, std::int64_t atMs) {
  for (char c : bytes) scripted.incoming.push_back({atMs, static_cast<std::uint8_t>(c)});
}

void DoorTest::pushKeyAt(std::uint16_t key, std::int64_t atMs, std::uint8_t shift) {
  timedKeys.push_back({atMs, key, shift});
}

std::int64_t DoorTest::nowMs() const {
  return elapsedMs();
}

const std::string& DoorTest::localTranscript() const {
  return transcript;
}

}  // namespace door::io::testing
