/*
 * Runs a whole send in memory and rebuilds the file from what was decoded. The constructor sets
 * the test clock and a fresh session before it creates the sender; send() then runs the exchange,
 * and assembled() replays the recorded events.
 */
#include "zmodem/send_run.h"

#include "door/session/door_session.h"
#include "zmodem/zmodem_sender.h"

namespace zmodem_test {

void wellBehaved(ScriptedReceiver& rx, const Event& e, const ReceiverSettings& s) {
  using namespace zmodem;
  if (e.kind == Event::Kind::kHeader) {
    switch (e.type) {
      case kZrqinit:
      case kZeof:
        // The buffer size goes low byte first: 2048 is sent as 0x00, 0x08.
        rx.hexHeaderFlags(kZrinit, static_cast<std::uint8_t>(s.bufferSize & 0xFF),
                          static_cast<std::uint8_t>(s.bufferSize >> 8), 0, s.flags);
        break;
      case kZfin:
        if (s.answerFin) rx.hexHeader(kZfin, 0);
        break;
      default:
        break;
    }
  } else if (e.kind == Event::Kind::kSubpacket && e.frameEnd == kZcrcw) {
    // The file information or the end of a window.
    const auto& all = rx.events();
    // ZCRCW ends both kinds of subpacket, so the latest header tells them apart.
    bool inData = false;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->kind != Event::Kind::kHeader) continue;
      inData = it->type == kZdata;
      break;
    }
    if (inData) {
      rx.hexHeader(kZack, 0);
    } else {
      rx.hexHeader(kZrpos, 0);
    }
  }
}

SendRun::SendRun(ScriptedReceiver::Script script, std::uint16_t outSize)
    : port(outSize), rx(port, std::move(script)) {
  platform::hw::useTestClock({2026, 6, 1, 1, 12, 0, 0, 0});
  door::session::resetSession();
  sender = zmodem::createZmodemSender(port.port());
}

SendRun::~SendRun() {
  // The sender goes while the port it was created on still exists.
  zmodem::destroyZmodemSender(sender);
  platform::hw::useHostClock();
}

std::uint16_t SendRun::send(const std::string& mask) {
  zmodem::setFileMask(*sender, mask);
  const std::uint16_t status = zmodem::runZmodemSend(*sender);
  // Decodes what was written after the sender's last wait.
  rx.serve();
  return status;
}

std::string SendRun::assembled() const {
  std::string file;
  std::size_t at = 0;
  bool data = false;
  for (const Event& e : rx.events()) {
    if (e.kind == Event::Kind::kHeader) {
      data = e.type == zmodem::kZdata;
      // Data sent again after a reposition overwrite the earlier bytes from that offset.
      if (data) at = e.position();
    } else if (e.kind == Event::Kind::kSubpacket && data) {
      if (file.size() < at + e.data.size()) file.resize(at + e.data.size());
      file.replace(at, e.data.size(), e.data);
      at += e.data.size();
    }
  }
  return file;
}

}  // namespace zmodem_test
