#include "zmodem/send_file.h"

#include "door/core/sysop_keys.h"
#include "door/io/caller_line.h"
#include "door/io/caller_port.h"
#include "door/io/exit_codes.h"
#include "door/io/fatal.h"
#include "door/io/key_input.h"
#include "door/session/door_session.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/process.h"
#include "serial/port.h"
#include "zmodem/frame_trace.h"
#include "zmodem/send_state_machine.h"
#include "zmodem/transfer_window.h"

namespace zmodem {

ZmodemSender* activeTransfer = nullptr;

namespace {

constexpr std::uint8_t kEsc = 27;

// A run is in progress and has not ended the call yet.
bool runInProgress = false;

}  // namespace

bool transferAbortKey() {
  if (door::session::session().carrierCheck && door::io::callerPort != nullptr &&
      !serial::portCarrier(door::io::callerPort)) {
    // The check stays on the port after a run, and the exit path's drain is
    // one of the waits that ask it: there a lost carrier only ends the wait,
    // or the call would end a second time from inside its own end.
    if (!runInProgress) return true;
    // During a run a caller who hangs up would leave it to its time-outs,
    // minutes of them: the carrier watchdog acts here as in the key reader.
    runInProgress = false;
    if (frameTraceOn()) traceCallEndedInRun("the carrier dropped");
    door::io::fatalLocal(door::io::kExitCarrierLost, door::io::kCarrierLostMessage);
  }
  // Keys arrive in the host's poll rounds, which the run gives once a block
  // and whenever it waits; a look of its own at every step would double
  // them.
  if (!platform::bios::keyInBuffer()) return false;
  // The local key only: the caller's bytes are the receiver's answers and
  // must stay for the header reader.
  std::uint8_t key = door::io::readLocalKey();
  if (door::io::lastKeyExtended) key = door::core::handleSysopKey(key);
  if (key == kEsc && base::trace::on(base::trace::Category::kKeys)) {
    base::trace::event(base::trace::Category::kKeys, "sysop Esc (cancel the transfer)");
  }
  return key == kEsc;
}

bool zmodemSendFile(std::string_view path) {
  path = path.substr(0, kMaxNameLength);
  if (door::session::session().localMode || door::io::callerPort == nullptr) return false;
  if (activeTransfer != nullptr) return false;
  activeTransfer = createZmodemSender(door::io::callerPort);
  if (activeTransfer == nullptr || serial::portError != serial::kPortOk) {
    destroyZmodemSender(activeTransfer);
    return false;
  }
  serial::portSetAbortCheck(door::io::callerPort, transferAbortKey);
  setDisplayProc(*activeTransfer, transferWindowDisplay);
  setFileMask(*activeTransfer, path);
  std::uint16_t status = 0;
  {
    const door::io::BinaryTransferScope binary;
    // A call that ends during the run (a watchdog, a sysop's key) ends
    // through the exit chain from inside it: the run is over for the
    // handlers installed before it, the exit drain among them.
    platform::dos::installExitHandler([] {
      if (runInProgress && frameTraceOn()) traceCallEndedInRun("the call ended");
      runInProgress = false;
    });
    runInProgress = true;
    status = runZmodemSend(*activeTransfer);
    runInProgress = false;
  }
  if (frameTraceOn()) {
    const ProtocolTransfer& t = *activeTransfer->transfer;
    traceRunEnd(status, t.bytesTransferred, t.errorTotal);
  }
  destroyZmodemSender(activeTransfer);
  return status == serial::kPortOk;
}

void sendFileCommand(std::string_view path) {
  zmodemSendFile(path);
}

}  // namespace zmodem
