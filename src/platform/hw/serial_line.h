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
  // A byte for the remote; the line keeps it until it is out. While the
  // line lends a window of its outgoing buffer, the byte is one store
  // there (the UART sends once for every byte, so a plain line need not
  // be called); otherwise, and for the byte after the window, the line's
  // own code takes it.
  void transmit(std::uint8_t byte) {
    if (windowNext_ != windowEnd_) {
      *windowNext_++ = byte;
      transmitterEmpty_ = false;
      return;
    }
    transmitOutOfLine(byte);
  }
  // The next byte transmit takes is a store into the line's window.
  bool takesInPlace() const { return windowNext_ != windowEnd_; }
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
  // What transmit does with a byte outside the window.
  virtual void transmitOutOfLine(std::uint8_t byte) = 0;
  void setTransmitFull(bool full) { transmitFull_ = full; }
  void setTransmitterEmpty(bool empty) { transmitterEmpty_ = empty; }
  // Room in the outgoing buffer that transmit fills in place, from next
  // up to end. The line keeps it below its high mark, so that the byte
  // that reaches the mark comes to transmitOutOfLine, and takes the
  // window back (or asks how far it was filled) before it counts, writes
  // or moves what its buffer holds.
  void lendWindow(std::uint8_t* next, std::uint8_t* end) {
    windowNext_ = next;
    windowEnd_ = end;
  }
  // The first byte of the window that transmit has not filled.
  std::uint8_t* windowNext() const { return windowNext_; }
  void takeWindowBack() { windowNext_ = windowEnd_ = nullptr; }

 private:
  std::uint8_t* windowNext_ = nullptr;
  std::uint8_t* windowEnd_ = nullptr;
  bool transmitFull_ = false;
  bool transmitterEmpty_ = true;
};

}  // namespace platform::hw
