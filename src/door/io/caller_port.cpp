#include "door/io/caller_port.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "door/io/caller_line.h"
#include "door/io/caller_terminal.h"
#include "door/io/caller_wait.h"
#include "door/io/exit_codes.h"
#include "door/io/fatal.h"
#include "door/session/door_session.h"
#include "platform/bios/idle.h"
#include "platform/dos/environment.h"
#include "platform/dos/process.h"
#include "platform/hw/clock.h"
#include "serial/port.h"
#include "serial/uart_driver.h"

namespace door::io {

serial::PortRecord* callerPort = nullptr;

namespace {

constexpr std::uint16_t kBufferSize = 5000;
constexpr std::uint16_t kFlowHigh = 4000;
constexpr std::uint16_t kFlowLow = 500;
constexpr std::uint16_t kFlowFlags = serial::kFlowRxRts | serial::kFlowTxCts;  // 10
constexpr int kDefaultSendTimeoutSeconds = 60;
constexpr int kMaxSendTimeoutSeconds = 3600;
constexpr std::string_view kFailedToOpen = "Failed to open port...";
constexpr std::string_view kNoCarrier = "No carrier...";

// The vector of an IRQ on a PC: IRQ 2..7 at 0Ah..0Fh, IRQ 8..15 at 70h..77h.
std::uint8_t vectorOfIrq(std::uint8_t irq) {
  return static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}

}  // namespace

namespace {

std::optional<int> parseSendTimeout(const std::string& value) {
  int seconds = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
  if (ec != std::errc{} || ptr != end || seconds < 1 || seconds > kMaxSendTimeoutSeconds) {
    return std::nullopt;
  }
  return seconds;
}

}  // namespace

int sendTimeoutSeconds() {
  const auto value = platform::dos::environment("DOOR_SEND_TIMEOUT");
  if (!value) return kDefaultSendTimeoutSeconds;
  return parseSendTimeout(*value).value_or(kDefaultSendTimeoutSeconds);
}

std::optional<std::string> sendTimeoutProblem() {
  const auto value = platform::dos::environment("DOOR_SEND_TIMEOUT");
  if (!value || parseSendTimeout(*value)) return std::nullopt;
  return "send timeout \"" + *value + "\": not a number of seconds 1.." +
         std::to_string(kMaxSendTimeoutSeconds);
}

void openCallerPort() {
  const session::DoorSession& s = session::session();
  // A comPort outside 1..8 gives an index the driver refuses (8901).
  const auto index = static_cast<std::uint8_t>(s.drop.comPort() - 1);
  const std::uint8_t irq = s.config.portIrq();
  const std::uint16_t base = s.config.portBase();
  waitForCaller(index);
  callerLine().setSendBound(index, std::int64_t{sendTimeoutSeconds()} * 1000);
  // IRQ 0 and 1 belong to the timer and the keyboard, and there is no IRQ
  // above 15: such a value is ignored like a zero.
  if (irq >= 2 && irq <= 15 && base != 0) {
    serial::portSetResources(index, base, irq, vectorOfIrq(irq));
  }
  if (index < serial::kResourceRows) serial::uartPrepareFifo(serial::portResources()[index].base);
  serial::portCreate(callerPort, index, kBufferSize, kBufferSize);
  if (serial::portError != serial::kPortOk) {
    fatalLocal(static_cast<std::uint8_t>(serial::portError & 0xFF), kFailedToOpen);
  }
  if (s.carrierCheck && !serial::portCarrier(callerPort)) fatalLocal(kExitCarrierLost, kNoCarrier);
  serial::portEnableFlowControl(callerPort, kFlowHigh, kFlowLow, kFlowFlags);
  if (serial::portOptionsAreOn(callerPort, serial::kOptDropLinesOnClose)) {
    serial::portOptionsOff(callerPort, serial::kOptDropLinesOnClose);
  }
  serial::portSetDtr(callerPort, true);
  serial::portSetRts(callerPort, true);
  meetCallersTerminal(index);
}

void closeCallerPort() {
  serial::portClose(callerPort);
}

void sysopHangUp() {
  if (!session::session().localMode && callerPort != nullptr) {
    serial::portOptionsOn(callerPort, serial::kOptDropLinesOnClose);
  }
  platform::dos::exitProgram(kExitSysopHangUp);
}

// Out of line: sendCallerByte's common case is a port with room.
[[gnu::noinline]] void waitCallerPortRoom() {
  if (callerPort == nullptr || serial::portCanSend(callerPort)) return;
  const std::int64_t limitMs = std::int64_t{sendTimeoutSeconds()} * 1000;
  const std::int64_t start = platform::hw::monotonicMs();
  const int portIndex = session::session().drop.comPort() - 1;
  while (!serial::portCanSend(callerPort)) {
    // A caller who is gone, or who takes nothing for the whole bound, ends
    // the visit as a lost carrier does. The bound counts from what the
    // caller last took off the host line: a slow reader drains the line's
    // buffer for longer than the bound before the port has room again,
    // and is still there.
    if (session::session().carrierCheck && !serial::portCarrier(callerPort)) {
      fatalLocal(kExitCarrierLost, kCarrierLostMessage);
    }
    const std::int64_t lastProgress =
        std::max(start, callerLine().lastProgressMs(portIndex).value_or(start));
    if (platform::hw::monotonicMs() - lastProgress >= limitMs) {
      fatalLocal(kExitCarrierLost, kCarrierLostMessage);
    }
    platform::bios::idleWait(platform::bios::kTimeSliceMs);
  }
}

}  // namespace door::io
