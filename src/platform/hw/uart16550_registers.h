#pragma once
// The register map of the 8250 family (8250B, 16450, 16550, 16550A): the
// one place that names its registers and bits, for the UART model and for
// the driver that programs it.
//
// Registers (offset from the base address):
//   +0  read   RBR  receive buffer; takes a byte from the FIFO    (DLAB=0)
//       write  THR  transmit holding                               (DLAB=0)
//       r/w    DLL  divisor latch low                              (DLAB=1)
//   +1  r/w    IER  interrupt enable, bits 3..0                    (DLAB=0)
//       r/w    DLM  divisor latch high                             (DLAB=1)
//   +2  read   IIR  interrupt identification
//       write  FCR  FIFO control (16550, 16550A only)
//   +3  r/w    LCR  line control; bit 7 DLAB, bit 6 break
//   +4  r/w    MCR  modem control, bits 4..0
//   +5  read   LSR  line status; reading clears the error bits
//   +6  read   MSR  modem status; reading clears the delta bits
//   +7  r/w    SCR  scratch (not on the 8250B)

#include <cstddef>
#include <cstdint>

namespace platform::hw {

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
inline constexpr std::uint8_t IER_WRITABLE = 0x0F;
inline constexpr std::uint8_t IER_RESERVED = 0xF0;  // read as 0 on a real part

// IIR: bit 0 clear while a cause is pending; bits 3..1 the cause (bit 3
// only for the character time-out); bits 7..6 the FIFO state.
inline constexpr std::uint8_t IIR_NO_INT = 0x01;
inline constexpr std::uint8_t IIR_CAUSE_MASK = 0x0F;  // bit 0 and the cause bits
inline constexpr std::uint8_t IIR_LINE_STATUS = 0x06;
inline constexpr std::uint8_t IIR_RX_DATA = 0x04;
inline constexpr std::uint8_t IIR_RX_TIMEOUT = 0x0C;
inline constexpr std::uint8_t IIR_THRE = 0x02;
inline constexpr std::uint8_t IIR_MODEM_STATUS = 0x00;
inline constexpr std::uint8_t IIR_RESERVED = 0x30;  // read as 0 on a real part
inline constexpr std::uint8_t IIR_FIFO_MASK = 0xC0;
inline constexpr std::uint8_t IIR_FIFO_ENABLED = 0xC0;  // 16550A
inline constexpr std::uint8_t IIR_FIFO_BROKEN = 0x80;   // 16550

// The cause as bits 2..1 of IIR (the time-out shares received data's).
enum class UartCause : std::uint8_t {
  kModemStatus = 0,
  kTransmitEmpty = 1,
  kReceivedData = 2,
  kLineStatus = 3,
};
constexpr UartCause iirCause(std::uint8_t iir) {
  return static_cast<UartCause>((iir >> 1) & 0x03);
}

// FCR bits.
inline constexpr std::uint8_t FCR_ENABLE = 0x01;
inline constexpr std::uint8_t FCR_CLEAR_RX = 0x02;
inline constexpr std::uint8_t FCR_CLEAR_TX = 0x04;
inline constexpr std::uint8_t FCR_TRIGGER_MASK = 0xC0;
inline constexpr int FCR_TRIGGER_SHIFT = 6;
// Enable with a receive trigger level of 1, 4, 8 or 14 bytes (16550A).
inline constexpr std::uint8_t FCR_TRIGGER_1 = 0x00;
inline constexpr std::uint8_t FCR_TRIGGER_4 = 0x40;
inline constexpr std::uint8_t FCR_TRIGGER_8 = 0x80;
inline constexpr std::uint8_t FCR_TRIGGER_14 = 0xC0;
inline constexpr std::size_t kFifoTriggerLevels[4] = {1, 4, 8, 14};

// LCR bits.
inline constexpr std::uint8_t LCR_WORD_MASK = 0x03;  // data bits minus 5
inline constexpr std::uint8_t LCR_STOP2 = 0x04;
inline constexpr std::uint8_t LCR_PARITY_MASK = 0x38;
inline constexpr int LCR_PARITY_SHIFT = 3;
inline constexpr std::uint8_t LCR_PARITY_ODD = 0x08;
inline constexpr std::uint8_t LCR_PARITY_EVEN = 0x18;
inline constexpr std::uint8_t LCR_PARITY_MARK = 0x28;
inline constexpr std::uint8_t LCR_PARITY_SPACE = 0x38;
inline constexpr std::uint8_t LCR_BREAK = 0x40;
inline constexpr std::uint8_t LCR_DLAB = 0x80;

// MCR bits.
inline constexpr std::uint8_t MCR_DTR = 0x01;
inline constexpr std::uint8_t MCR_RTS = 0x02;
inline constexpr std::uint8_t MCR_OUT1 = 0x04;
inline constexpr std::uint8_t MCR_OUT2 = 0x08;  // gates INT onto the IRQ line
inline constexpr std::uint8_t MCR_LOOP = 0x10;
inline constexpr std::uint8_t MCR_WRITABLE = 0x1F;
inline constexpr std::uint8_t MCR_RESERVED = 0xE0;  // read as 0 on a real part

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

}  // namespace platform::hw
