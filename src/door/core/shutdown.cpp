#include "door/core/shutdown.h"

#include "door/core/drop_files.h"
#include "door/core/video_mode.h"
#include "door/io/caller_port.h"
#include "door/session/door_session.h"
#include "platform/console/text_console.h"
#include "platform/dos/files.h"
#include "platform/dos/record_file.h"
#include "serial/port.h"

namespace door::core {
namespace {

// About half a second for the last bytes to leave.
constexpr std::uint16_t kDrainTicks = 10;
// Read/write with compatibility sharing, the mode a program starts with.
constexpr std::uint8_t kStartOpenMode =
    platform::dos::kAccessReadWrite | platform::dos::kShareCompatibility;

void drainAndCloseCallerPort() {
  serial::PortRecord* port = io::callerPort;
  if (port == nullptr) return;
  if (serial::portCarrier(port) && !serial::portTransmitterEmpty(port)) {
    // On a line of its own, not after the caller's last words.
    if (platform::console::whereX() != 1) platform::console::putString("\r\n");
    platform::console::putLine("Draining Out Buffer...");
    serial::portDrainOutput(port, kDrainTicks);
  }
  io::closeCallerPort();
}

}  // namespace

void shutdownDoor() {
  const session::DoorSession& s = session::session();
  if (s.dropLoaded) saveDropFile();
  if (!s.localMode) drainAndCloseCallerPort();
  platform::dos::setDefaultOpenMode(kStartOpenMode);
  if (currentVideoMode() != s.savedVideoMode) setVideoModeWord(s.savedVideoMode);
  platform::console::setTextAttribute(s.savedTextAttr);
}

}  // namespace door::core
