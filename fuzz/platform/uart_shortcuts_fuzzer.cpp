// Random register sequences, with random events on the line side (bytes
// arriving, the line taking or refusing output and lending a window of its
// buffer, modem lines changing, breaks), through two virtual UARTs: one
// with the model's shortcuts, reached through the bus as a driver reaches
// it, and one with them left out, reached through its read and write. Any
// difference in what the driver reads, what reaches the line or what the
// interrupt pin does is a shortcut that is not the general code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/hw/serial_line.h"
#include "platform/hw/uart16550.h"
#include "platform/io/bus.h"

namespace {

using platform::hw::ModemInputs;
using platform::hw::Uart16550;

constexpr std::uint16_t kBase = 0x3F8;
// A few hundred steps, as a visit's worth of driver work between two
// waits; longer inputs only make each run slower.
constexpr std::size_t kMaxInput = 1024;

// What reaches the line, in order: bytes as themselves, the other events
// tagged above them.
constexpr std::uint16_t kModemOutputs = 0x100;
constexpr std::uint16_t kBreak = 0x200;
constexpr std::uint16_t kIrq = 0x300;

class FuzzLine final : public platform::hw::SerialLine {
 public:
  std::deque<std::uint8_t> incoming;
  std::vector<std::uint16_t> log;
  ModemInputs levels{true, true, false, true};

  bool receiveReady() const override { return !incoming.empty(); }
  std::uint8_t receive() override {
    const std::uint8_t b = incoming.front();
    incoming.pop_front();
    return b;
  }
  // CTS falls while the line refuses output, as a host line drops it.
  ModemInputs modemInputs() const override {
    ModemInputs in = levels;
    in.cts = in.cts && !full_;
    return in;
  }
  void setModemOutputs(bool dtr, bool rts) override {
    log.push_back(static_cast<std::uint16_t>(kModemOutputs | (dtr ? 2 : 0) | (rts ? 1 : 0)));
  }
  void setBreak(bool on) override { log.push_back(static_cast<std::uint16_t>(kBreak | on)); }

  // The line's own events. Each takes the window back first, as a line
  // does before it counts what its buffer holds.
  void refuse() {
    takeBack();
    full_ = true;
    setTransmitFull(true);
  }
  void take(std::size_t room) {
    takeBack();
    room_ = room;
    full_ = room_ == 0;
    setTransmitFull(full_);
  }
  void drain() {
    takeBack();
    setTransmitterEmpty(true);
  }
  // A window that stays below the mark: the byte that reaches it comes
  // out of line.
  void lend(std::size_t length) {
    takeBack();
    if (full_ || room_ <= 1) return;
    if (length > room_ - 1) length = room_ - 1;
    if (length > window_.size()) length = window_.size();
    lendWindow(window_.data(), window_.data() + length);
  }
  void takeBack() {
    const auto filled = static_cast<std::size_t>(pending());
    log.insert(log.end(), window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(filled));
    room_ -= filled;
    takeWindowBack();
  }
  // The bytes stored in the window so far.
  std::ptrdiff_t pending() const {
    return windowNext() == nullptr ? 0 : windowNext() - window_.data();
  }
  const std::uint8_t* window() const { return window_.data(); }

 protected:
  void transmitOutOfLine(std::uint8_t byte) override {
    takeBack();
    log.push_back(byte);
    setTransmitterEmpty(false);
    if (room_ > 0) --room_;
    if (room_ == 0) refuse();
  }

 private:
  std::array<std::uint8_t, 32> window_{};
  std::size_t room_ = 1000;
  bool full_ = false;
};

void irqWire(void* context, bool level) {
  static_cast<FuzzLine*>(context)->log.push_back(static_cast<std::uint16_t>(kIrq | level));
}

[[noreturn]] void differ(const char* what, std::size_t step) {
  std::fprintf(stderr, "the shortcuts differ from the general code: %s at step %zu\n", what, step);
  std::abort();
}

struct Side {
  Side(platform::hw::UartVariant variant, platform::hw::UartReset reset,
       platform::hw::UartPaths paths)
      : uart(variant, reset, paths) {}
  Uart16550 uart;
  FuzzLine line;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > kMaxInput) return 0;
  const auto variant = static_cast<platform::hw::UartVariant>(data[0] % 5);
  platform::hw::UartReset reset;
  reset.divisor = static_cast<std::uint16_t>(1 + data[1] % 12);
  reset.lcr = data[2];
  reset.mcr = data[3];
  Side fast(variant, reset, platform::hw::UartPaths::kShortcuts);
  Side slow(variant, reset, platform::hw::UartPaths::kGeneralOnly);
  platform::io::resetBus();
  fast.uart.claimPorts(kBase);
  for (Side* s : {&fast, &slow}) {
    s->uart.connectIrq({irqWire, &s->line, nullptr, 0});
    s->uart.attachLine(&s->line);
  }

  std::size_t at = 4;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  for (std::size_t step = 0; at < size; ++step) {
    const std::uint8_t op = next();
    const auto reg = static_cast<std::uint16_t>(op & 7);
    switch (op >> 5) {
      case 0:
      case 1:
      case 2: {
        const std::uint8_t a = platform::io::inb(static_cast<std::uint16_t>(kBase + reg));
        const std::uint8_t b = slow.uart.read(reg);
        if (a != b) differ("a register read", step);
        break;
      }
      case 3:
      case 4: {
        const std::uint8_t value = next();
        platform::io::outb(static_cast<std::uint16_t>(kBase + reg), value);
        slow.uart.write(reg, value);
        break;
      }
      case 5: {
        // Bytes from the caller.
        const std::size_t count = 1 + (op & 15);
        for (std::size_t i = 0; i < count && at < size; ++i) {
          const std::uint8_t b = next();
          fast.line.incoming.push_back(b);
          slow.line.incoming.push_back(b);
        }
        fast.uart.lineChanged();
        slow.uart.lineChanged();
        break;
      }
      case 6: {
        const std::uint8_t arg = next();
        for (Side* s : {&fast, &slow}) {
          switch (op & 7) {
            case 0:
              s->line.refuse();
              break;
            case 1:
              s->line.take(arg);
              break;
            case 2:
              s->line.lend(arg);
              break;
            case 3:
              s->line.drain();
              break;
            case 4:
              s->line.takeBack();
              break;
            default:
              s->line.levels = {(arg & 1) != 0, (arg & 2) != 0, (arg & 4) != 0, (arg & 8) != 0};
              break;
          }
          s->uart.lineChanged();
        }
        break;
      }
      default:
        for (Side* s : {&fast, &slow}) {
          if ((op & 1) != 0) {
            s->uart.receiveBreak();
          } else {
            s->uart.lineChanged();
          }
        }
        break;
    }
    if (fast.line.log != slow.line.log) differ("what reached the line", step);
    const std::ptrdiff_t pending = fast.line.pending();
    if (pending != slow.line.pending()) differ("the bytes in the line's window", step);
    for (std::ptrdiff_t i = 0; i < pending; ++i) {
      if (fast.line.window()[i] != slow.line.window()[i]) differ("a byte in the window", step);
    }
    if (fast.uart.irqLevel() != slow.uart.irqLevel()) differ("the interrupt pin", step);
    if (fast.line.incoming.size() != slow.line.incoming.size()) {
      differ("the bytes taken from the line", step);
    }
  }
  return 0;
}
