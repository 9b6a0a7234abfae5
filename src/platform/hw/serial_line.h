#pragma once
// The line side of a UART: what its pins connect to. Host backends (pty,
// socket, tty, stdio) and the in-memory line of the tests implement it; the
// UART model never sees a descriptor.

#include <cstdint>

namespace platform::hw {

struct ModemInputs {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // A byte from the remote is waiting.
  virtual bool receiveReady() const = 0;
  // Takes it (only called when receiveReady).
  virtual std::uint8_t receive() = 0;
  // A byte for the remote; the line keeps it until it is out.
  virtual void transmit(std::uint8_t byte) = 0;
  // The line takes another byte now (its outgoing buffer is below its high
  // mark); while it does not, the UART holds the next byte in THR. Asked
  // twice for every byte sent, so it is a flag the line keeps.
  bool transmitReady() const { return !transmitFull_; }
  // Every byte handed to transmit has left the host: a flag the line
  // keeps too, since every LSR read asks.
  bool transmitterEmpty() const { return transmitterEmpty_; }
  virtual ModemInputs modemInputs() const = 0;
  virtual void setModemOutputs(bool dtr, bool rts) = 0;
  virtual void setBreak(bool /*on*/) {}

 protected:
  void setTransmitFull(bool full) { transmitFull_ = full; }
  void setTransmitterEmpty(bool empty) { transmitterEmpty_ = empty; }

 private:
  bool transmitFull_ = false;
  bool transmitterEmpty_ = true;
};

}  // namespace platform::hw
