#include "app/host_machine.h"

#include <array>
#include <string>

#include "app/machine.h"
#include "platform/bios/idle.h"
#include "platform/cpu/interrupts.h"
#include "platform/dos/process.h"
#include "platform/host/line_setup.h"
#include "platform/host/poll.h"
#include "platform/hw/machine.h"

namespace app {
namespace {

// How long the last bytes may take to leave at the end of the program.
constexpr int kFlushAtExitMs = 3000;

std::array<platform::host::LineBackend*, platform::hw::kSerialPortCount> lines{};
int deliveryHook = -1;

void disconnectLines() {
  for (int i = 0; i < platform::hw::kSerialPortCount; ++i) {
    platform::host::LineBackend*& line = lines[static_cast<std::size_t>(i)];
    if (line == nullptr) continue;
    // The card goes first: it hands the line a byte still held in THR.
    platform::hw::machine().removeSerialPort(i);
    line->flush(kFlushAtExitMs);
    platform::host::closeSerialLine(i);
    line = nullptr;
  }
  if (deliveryHook >= 0) {
    platform::host::removeRoundHook(deliveryHook);
    deliveryHook = -1;
  }
  // The door's shutdown ran before (the drop file is written back) and the
  // lines are closed: a board that answers the closed line with SIGHUP
  // must not change how the call ended.
  platform::host::settleSignals();
}

}  // namespace

bool connectLateLine(int index, std::string_view text, std::string_view source) {
  if (index < 0 || index >= platform::hw::kSerialPortCount) return false;
  platform::host::LineBackend*& slot = lines[static_cast<std::size_t>(index)];
  if (slot != nullptr) return false;
  platform::hw::UartReset reset;
  platform::host::LineBackend* line =
      platform::host::openSerialLine(index, std::string(text), std::string(source), reset);
  if (line == nullptr) return false;
  slot = line;
  platform::hw::Uart16550& uart =
      plugSerialCard(index, platform::hw::UartVariant::k16550A, line, reset);
  line->setListener([&uart] { uart.lineChanged(); });
  return true;
}

void assembleMachine() {
  platform::hw::machine();
  platform::bios::installIdleService(platform::host::pollOnce);
  for (int i = 0; i < platform::hw::kSerialPortCount; ++i) {
    platform::hw::UartReset reset;
    platform::host::LineBackend* line = platform::host::openSerialLine(i, reset);
    if (line == nullptr) continue;
    lines[static_cast<std::size_t>(i)] = line;
    platform::hw::Uart16550& uart =
        plugSerialCard(i, platform::hw::UartVariant::k16550A, line, reset);
    line->setListener([&uart] { uart.lineChanged(); });
  }
  if (deliveryHook < 0) {
    deliveryHook = platform::host::addRoundHook([] { platform::cpu::deliverInterrupts(); });
  }
  platform::dos::installExitHandler(disconnectLines);
}

}  // namespace app
