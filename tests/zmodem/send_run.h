#pragma once
// One sender on a memory port against a scripted receiver, with the test
// clock and a temporary directory for the files it sends.

#include <string>

#include "platform/hw/clock.h"
#include "support/temp_dir.h"
#include "zmodem/scripted_receiver.h"
#include "zmodem/send_state_machine.h"

namespace zmodem_test {

// ZRINIT flags: full duplex and overlapped I/O; 32-bit CRC is the
// sender's own flag.
inline constexpr std::uint8_t kCanFdxOvio = 0x03;

struct ReceiverSettings {
  std::uint8_t flags = kCanFdxOvio | zmodem::kCanFc32;
  std::uint16_t bufferSize = 0;
  bool answerFin = true;
};

// Answers as a well-behaved receiver: ZRINIT, ZRPOS 0 for every file, ZACK
// at each ZCRCW, ZRINIT after ZEOF, ZFIN for ZFIN.
void wellBehaved(ScriptedReceiver& rx, const Event& e, const ReceiverSettings& settings);

class SendRun {
 public:
  explicit SendRun(ScriptedReceiver::Script script, std::uint16_t outSize = 5000);
  ~SendRun();

  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::uint16_t send(const std::string& mask);
  // The data of the file as the receiver would write it: each subpacket at
  // the position of its ZDATA header.
  std::string assembled() const;

  test_support::TempDir dir;
  MemoryPort port;
  ScriptedReceiver rx;
  zmodem::ZmodemSender* sender = nullptr;
};

}  // namespace zmodem_test
