#pragma once
// An in-memory serial line for device tests: the remote's bytes wait in a
// queue, transmitted bytes are recorded, modem inputs are set by the test.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hw/serial_line.h"

namespace serial::testing {

class MemoryLine : public platform::hw::SerialLine {
 public:
  bool receiveReady() const override { return !incoming.empty(); }
  std::uint8_t receive() override {
    const std::uint8_t b = incoming.front();
    incoming.pop_front();
    return b;
  }
  void transmitOutOfLine(std::uint8_t byte) override {
    sent.push_back(byte);
    // A host line over its high mark: CTS falls and it takes no more.
    if (sent.size() >= room_) {
      inputs.cts = false;
      setTransmitFull(true);
    }
  }
  // Bytes the line takes in all (then it is full until given more room).
  void setRoom(std::size_t room) {
    room_ = room;
    setTransmitFull(sent.size() >= room_);
  }
  // Bytes still on their way out (TEMT down).
  void setPendingOutput(bool pending) { setTransmitterEmpty(!pending); }
  platform::hw::ModemInputs modemInputs() const override { return inputs; }
  void setModemOutputs(bool d, bool r) override {
    dtr = d;
    rts = r;
  }
  void setBreak(bool on) override { breakOn = on; }

  void feed(std::string_view bytes) {
    for (char c : bytes) incoming.push_back(static_cast<std::uint8_t>(c));
  }
  std::string sentText() const { return std::string(sent.begin(), sent.end()); }

  std::deque<std::uint8_t> incoming;
  std::vector<std::uint8_t> sent;
  platform::hw::ModemInputs inputs{true, true, false, true};
  bool dtr = false;
  bool rts = false;
  bool breakOn = false;

 private:
  std::size_t room_ = SIZE_MAX;
};

}  // namespace serial::testing
