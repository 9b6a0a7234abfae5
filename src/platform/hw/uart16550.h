#pragma once
// A register-level model of the 8250 family: 8250B (no scratch register),
// 8250A/16450, 16550 (FIFO reported, but it does not work: one byte deep),
// 16550A (16-byte receive FIFO with trigger levels).
//
// Register map (offset from the base address):
//   +0  read   RBR  receive buffer; takes a byte from the FIFO    (DLAB=0)
//       write  THR  transmit holding                               (DLAB=0)
//       r/w    DLL  divisor latch low                              (DLAB=1)
//   +1  r/w    IER  interrupt enable, bits 3..0                    (DLAB=0)
//       r/w    DLM  divisor latch high                             (DLAB=1)
//   +2  read   IIR  interrupt identification; reading it while THRE is the
//                   reported cause clears the THRE interrupt
//       write  FCR  FIFO control (16550, 16550A only)
//   +3  r/w    LCR  line control; bit 7 DLAB, bit 6 break
//   +4  r/w    MCR  modem control, bits 4..0
//   +5  read   LSR  line status; reading clears the error bits
//   +6  read   MSR  modem status; reading clears the delta bits
//   +7  r/w    SCR  scratch (not on the 8250B, which reads 0xFF)
//
// Interrupt priorities (IIR bits 3..1): line status 011, received data 010
// (character time-out 110 while the FIFO holds fewer bytes than the
// trigger), THR empty 001, modem status 000. The INT pin reaches the IRQ
// line only while MCR OUT2 is set.
//
// Receive side: bytes move from the line into the receive FIFO only while
// RTS is up and the FIFO has room, so they wait on the line side (never
// lost) until interrupt service reads them. Transmit side: a byte written
// to THR goes to the line at once; TEMT shows whether the line has sent
// everything. Loopback is not modelled.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/hw/serial_line.h"
#include "platform/io/bus.h"

namespace platform::hw {

enum class UartVariant { k8250B, k16450, k16550, k16550A, kAbsent };

// Register offsets.
inline constexpr std::uint16_t RBR = 0, THR = 0, DLL = 0;
inline constexpr std::uint16_t IER = 1, DLM = 1;
inline constexpr std::uint16_t IIR = 2, FCR = 2;
inline constexpr std::uint16_t LCR = 3;
inline constexpr std::uint16_t MCR = 4;
inline constexpr std::uint16_t LSR = 5;
inline constexpr std::uint16_t MSR = 6;
inline constexpr std::uint16_t SCR = 7;
inline constexpr std::uint16_t kUartRegisterCount = 8;

// IER bits.
inline constexpr std::uint8_t IER_ERBFI = 0x01;  // received data available
inline constexpr std::uint8_t IER_ETBEI = 0x02;  // transmit holding register empty
inline constexpr std::uint8_t IER_ELSI = 0x04;   // receiver line status
inline constexpr std::uint8_t IER_EDSSI = 0x08;  // modem status
// IIR values.
inline constexpr std::uint8_t IIR_NO_INT = 0x01;
inline constexpr std::uint8_t IIR_LINE_STATUS = 0x06;
inline constexpr std::uint8_t IIR_RX_DATA = 0x04;
inline constexpr std::uint8_t IIR_RX_TIMEOUT = 0x0C;
inline constexpr std::uint8_t IIR_THRE = 0x02;
inline constexpr std::uint8_t IIR_MODEM_STATUS = 0x00;
inline constexpr std::uint8_t IIR_FIFO_ENABLED = 0xC0;  // 16550A
inline constexpr std::uint8_t IIR_FIFO_BROKEN = 0x80;   // 16550
// FCR bits.
inline constexpr std::uint8_t FCR_ENABLE = 0x01;
inline constexpr std::uint8_t FCR_CLEAR_RX = 0x02;
inline constexpr std::uint8_t FCR_CLEAR_TX = 0x04;
inline constexpr std::uint8_t FCR_TRIGGER_MASK = 0xC0;
// LCR bits.
inline constexpr std::uint8_t LCR_WORD_MASK = 0x03;
inline constexpr std::uint8_t LCR_STOP2 = 0x04;
inline constexpr std::uint8_t LCR_PARITY_MASK = 0x38;
inline constexpr std::uint8_t LCR_BREAK = 0x40;
inline constexpr std::uint8_t LCR_DLAB = 0x80;
// MCR bits.
inline constexpr std::uint8_t MCR_DTR = 0x01;
inline constexpr std::uint8_t MCR_RTS = 0x02;
inline constexpr std::uint8_t MCR_OUT1 = 0x04;
inline constexpr std::uint8_t MCR_OUT2 = 0x08;
inline constexpr std::uint8_t MCR_LOOP = 0x10;
// LSR bits.
inline constexpr std::uint8_t LSR_DR = 0x01;
inline constexpr std::uint8_t LSR_OE = 0x02;
inline constexpr std::uint8_t LSR_PE = 0x04;
inline constexpr std::uint8_t LSR_FE = 0x08;
inline constexpr std::uint8_t LSR_BI = 0x10;
inline constexpr std::uint8_t LSR_THRE = 0x20;
inline constexpr std::uint8_t LSR_TEMT = 0x40;
inline constexpr std::uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;
// MSR bits.
inline constexpr std::uint8_t MSR_DCTS = 0x01;
inline constexpr std::uint8_t MSR_DDSR = 0x02;
inline constexpr std::uint8_t MSR_TERI = 0x04;
inline constexpr std::uint8_t MSR_DDCD = 0x08;
inline constexpr std::uint8_t MSR_CTS = 0x10;
inline constexpr std::uint8_t MSR_DSR = 0x20;
inline constexpr std::uint8_t MSR_RI = 0x40;
inline constexpr std::uint8_t MSR_DCD = 0x80;
inline constexpr std::uint8_t MSR_DELTAS = 0x0F;

inline constexpr std::size_t kFifoDepth = 16;

// Line settings at power-on, as a board leaves a line: 8N1 at 115200 bps,
// DTR and RTS up.
struct UartReset {
  std::uint16_t divisor = 1;
  std::uint8_t lcr = 0x03;
  std::uint8_t mcr = MCR_DTR | MCR_RTS;
};

class Uart16550 : public io::PortDevice {
 public:
  using IrqWire = std::function<void(bool level)>;

  explicit Uart16550(UartVariant variant, UartReset reset = {});

  UartVariant variant() const { return variant_; }
  void connectIrq(IrqWire wire);
  void attachLine(SerialLine* line);

  std::uint8_t read(std::uint16_t offset) override;
  void write(std::uint16_t offset, std::uint8_t value) override;

  // The line has new bytes or modem levels: take bytes while there is room,
  // take the modem levels, update the interrupt.
  void lineChanged();
  // A break (or a framing error) arrives from the line.
  void receiveBreak();

  // For tests and the host's wiring.
  std::uint16_t divisor() const { return divisor_; }
  std::uint8_t lcr() const { return lcr_; }
  std::uint8_t mcr() const { return mcr_; }
  std::size_t rxFifoCount() const { return rxCount_; }
  bool fifoEnabled() const { return fifoEnabled_; }
  std::size_t triggerLevel() const { return trigger_; }
  bool irqLevel() const { return irqLevel_; }

 private:
  bool hasFifo() const;
  std::size_t rxDepth() const;
  std::uint8_t currentIir() const;
  std::uint8_t lsr() const;
  void pullFromLine();
  void takeModemInputs();
  void clearRxFifo();
  void updateIrq();
  void touch();

  UartVariant variant_;
  SerialLine* line_ = nullptr;
  IrqWire irq_;
  bool irqLevel_ = false;

  std::array<std::uint8_t, kFifoDepth> rx_{};
  std::size_t rxHead_ = 0;
  std::size_t rxCount_ = 0;

  std::uint16_t divisor_;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_;
  std::uint8_t mcr_;
  std::uint8_t msr_ = 0;
  std::uint8_t lsrErrors_ = 0;
  std::uint8_t scratch_ = 0;
  bool fifoEnabled_ = false;
  std::size_t trigger_ = 1;
  bool threInterrupt_ = false;
  bool touched_ = false;
};

}  // namespace platform::hw
