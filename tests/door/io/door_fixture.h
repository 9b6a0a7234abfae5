#pragma once
// A door in a test: a fresh session, console and keyboard, the test clock,
// exits that throw, and the caller's port on a scripted line whose received
// bytes arrive at given times and whose sent bytes are recorded with the
// time they were queued.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "platform/dos/process.h"
#include "serial/port_record.h"

namespace door::io::testing {

struct ScriptedLine {
  struct Incoming {
    std::int64_t atMs;
    std::uint8_t byte;
  };
  std::deque<Incoming> incoming;
  std::string sent;
  std::vector<std::int64_t> sentAtMs;
  bool carrier = true;
  bool room = true;              // portCanSend
  std::uint16_t errorOnGet = 0;  // reported by the next portGetByte
  int byteReadyCalls = 0;
  int flushes = 0;
};

class DoorTest : public ::testing::Test {
 protected:
  DoorTest();
  ~DoorTest() override;

  session::DoorSession& session();
  ScriptedLine& line();
  // A remote caller on the scripted line, with carrier checking on.
  void goRemote(bool ansi);

  // Caller bytes that arrive at the given test-clock time (ms since the
  // test began).
  void receive(const std::string& bytes, std::int64_t atMs = 0);
  // A local key pushed into the keyboard buffer once the clock reaches atMs,
  // with the Shift state byte it leaves.
  void pushKeyAt(std::uint16_t key, std::int64_t atMs, std::uint8_t shift = 0);

  std::int64_t nowMs() const;
  // Every byte the console's teletype output wrote, after ANSI
  // interpretation.
  const std::string& localTranscript() const;

  // Runs f, which must end the program; returns the exit code.
  template <typename F>
  int exitCodeOf(F f) {
    try {
      f();
    } catch (const platform::dos::ProgramExit& e) {
      return e.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

 private:
  serial::PortRecord port_{};
  int hook_ = -1;
};

}  // namespace door::io::testing
