#pragma once
// A COM port's line on the host: the caller's bytes come from a descriptor
// (socket, tty, pty, stdin), the door's bytes go to one (often the same).
// Bytes wait in host-side buffers (the outgoing one counts the bytes as
// they go to the host, after any UTF-8 conversion); the modem lines map to
// the host:
//   DCD  the connection is up (socket open, pty's other end open, tty carrier)
//   DSR  as DCD
//   CTS  the outgoing buffer is below its high mark (so the driver's CTS
//        flow control holds the door back while the caller is not reading)
//   RTS  from the door: low stops reading from the host
//   DTR  from the door: dropped after being up, it ends the connection
//        (socket shut down, descriptor closed, a tty's DTR dropped)

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/poll.h"
#include "platform/host/telnet.h"
#include "platform/host/terminal_probe.h"
#include "platform/host/utf8_line.h"
#include "platform/hw/serial_line.h"

namespace platform::host {

enum class LineKind { kStdio, kDescriptor, kSocket, kTty, kPtyMaster };
enum class Telnet { kOff, kOn };
// kOn: the caller's terminal speaks UTF-8; the door's CP437 is converted
// both ways (below telnet: telnet commands frame the UTF-8 bytes). kAuto:
// CP437 until probeCaller has asked the terminal, then kOn or kOff.
enum class Utf8 { kOff, kOn, kAuto };

// What probeCaller found (line_probe_posix.cpp).
struct CallerTerminal {
  bool utf8 = false;
  int columns = 0;  // 0 when nothing told
  int rows = 0;
  std::string description;  // for the sysop: "UTF-8, 80x24, xterm"
};

inline constexpr std::size_t kLineInputCap = 4096;
// The longest a ",auto" line waits for the caller's terminal to answer.
inline constexpr int kProbeMs = 400;
// How long after it answers still owed are taken out of the caller's input.
inline constexpr int kLateAnswerMs = 5000;
// Below the caller port's 5000-byte ring, so that while a caller keeps
// up, each poll round's room is filled from the ring by interrupt service
// (one transmit interrupt after another) rather than by a kick and an
// interrupt for every byte the door puts.
inline constexpr std::size_t kLineOutputHighMark = 4096;
inline constexpr std::size_t kLineOutputLowMark = 1024;

class LineBackend : public hw::SerialLine {
 public:
  LineBackend(int inFd, int outFd, LineKind kind, Telnet telnet, Utf8 utf8 = Utf8::kOff);
  ~LineBackend() override;
  LineBackend(const LineBackend&) = delete;
  LineBackend& operator=(const LineBackend&) = delete;

  // hw::SerialLine
  bool receiveReady() const override { return !input_.empty(); }
  std::uint8_t receive() override;
  hw::ModemInputs modemInputs() const override;
  void setModemOutputs(bool dtr, bool rts) override;
  void setBreak(bool on) override;

  // Called after every poll round in which something may have changed
  // (the UART takes the news); the interrupts that causes are delivered
  // right after it, still inside the round.
  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // When the caller last took bytes from the line, or the line last took
  // one from the UART, on the monotonic clock (hw::monotonicMs): what a
  // bound on a caller who takes nothing is measured from.
  std::int64_t lastProgressMs() const;

  // How long the door lets a caller take nothing before it gives up on
  // them: the line's writes are sized so that a slow reader frees room
  // well within it (see writeSome).
  void setSendBoundMs(std::int64_t ms);

  // Sends what is still buffered, waiting at most timeoutMs.
  void flush(int timeoutMs);
  bool connected() const { return connected_; }

  // On a ",auto" line with the caller there: asks the terminal what it is
  // (at most kProbeMs, the answers kept from the door) and sets the
  // line's charset from it; once per call. Nothing on other lines.
  std::optional<CallerTerminal> probeCaller();

  // The COM port's number, which the line's trace events name.
  void setPortNumber(int number) { portNumber_ = number; }

  // For a listening backend: the descriptor comes later (acceptCaller).
  void setWaitingForCaller(bool waiting) { waiting_ = waiting; }
  bool waitingForCaller() const { return waiting_; }
  void acceptCaller(int fd);

 protected:
  void transmitOutOfLine(std::uint8_t byte) override;
  virtual void hangUp();
  // why: what ended the connection, for the trace.
  void disconnect(const char* why);
  // Trace events of the line (base/trace.h); called only while traced.
  [[gnu::cold]] void traceBytes(const char* direction, const void* data, std::size_t taken,
                                std::size_t offered);
  [[gnu::cold]] void traceEvent(const char* what);

 private:
  class Reader : public PollSource {
   public:
    explicit Reader(LineBackend& line) : line_(line) {}
    int descriptor() const override;
    short events() const override;
    void onReady(short revents) override;
    void afterPoll() override;

   private:
    LineBackend& line_;
  };
  class Writer : public PollSource {
   public:
    explicit Writer(LineBackend& line) : line_(line) {}
    int descriptor() const override;
    short events() const override;
    void onReady(short revents) override;

   private:
    LineBackend& line_;
  };

  void readSome();
  // On an ",auto" line whose probe ended early: late answers taken out of
  // what the caller sent (line_probe_posix.cpp); kept holds the rest.
  std::span<const std::uint8_t> dropLateAnswers(std::span<const std::uint8_t> got,
                                                std::string& kept);
  void lookForEnd();
  void writeSome();
  void watchCallerReading();
  // One byte for the host, telnet-encoded when the line speaks telnet.
  void queueForHost(std::uint8_t byte);
  // A byte for a line that converts or frames it; out of line, so that a
  // plain line's transmit stays a few instructions.
  [[gnu::noinline]] void transmitEncoded(std::uint8_t byte);
  void roundDone();
  // Tells the UART the news and lets interrupt service hand the line what
  // the port holds, up to the high mark.
  void fillFromUart();
  // A plain line lends the UART the room below its high mark while the
  // round fills it, so that each byte is one store (SerialLine's window,
  // window_); settleWindow moves what was stored into output_ and takes
  // the window back.
  void lendOutputRoom();
  void settleWindow();
  // Tells the UART whether the line takes more and whether it has sent
  // everything (after output_ or the connection changed).
  void noteOutputLevel() {
    setTransmitFull(connected_ && (output_.size() >= kLineOutputHighMark ||
                                   (!roundFilling_ && !output_.empty())));
    setTransmitterEmpty(output_.empty());
  }
  void checkPtyPeer();
  void closeDescriptors();
  // While a file transfer runs, a socket keeps little queued in the kernel
  // (line_transfer_posix.cpp); afterwards its size is put back.
  void followTransfer();
  // Whether the caller reads fast enough for a round to go out in one
  // write (a pty's or a tty's; see writeSome).
  void noteCallerSpeed(std::size_t written, bool refused, std::int64_t nowMs);

  int portNumber_ = 0;
  int inFd_;
  int outFd_;
  LineKind kind_;
  Telnet telnet_;
  Utf8 utf8_;
  TelnetDecoder decoder_;
  Utf8Decoder utf8Decoder_;
  LateAnswerFilter lateAnswers_;
  std::int64_t lateAnswersUntilMs_ = 0;
  std::deque<std::uint8_t> input_;
  std::string output_;
  int savedInFlags_ = -1;
  int savedOutFlags_ = -1;
  bool connected_ = true;
  bool dcd_ = true;
  bool modemLines_ = true;  // false once the tty says it has none
  bool waiting_ = false;
  bool cts_ = true;
  bool dtr_ = false;
  bool rts_ = false;
  std::int64_t lastProgressMs_ = 0;
  // The line took a byte from the UART since lastProgressMs_ was stamped:
  // stamped once a round, not once a byte, since a clock read costs more
  // than the rest of a byte's way through the line.
  bool tookByte_ = false;
  // Between poll rounds the line takes only the first byte of a burst
  // (which brings the next round on at once): the UART holds the next one
  // in THR and the port's ring keeps the rest. The round lets interrupt
  // service move them into the line, one transmit interrupt after another
  // (far cheaper than a kick and an interrupt for every byte put), and
  // writes them out at once.
  bool roundFilling_ = false;
  // The lent window: a buffer of its own, so that lending it writes
  // nothing, and only the bytes stored in it are copied on.
  std::array<std::uint8_t, kLineOutputHighMark> window_;
  bool writable_ = false;       // this round's poll said the descriptor takes more
  int unreadSeen_ = -1;         // what the kernel held for the caller at the last look
  std::size_t piece_;           // the most one write hands the kernel
  bool fastReader_ = false;
  std::int64_t refusedSinceMs_ = -1;  // the kernel has taken nothing since
  std::int64_t speedFromMs_ = 0;      // what the caller took since then
  std::size_t speedBytes_ = 0;
  bool transferQueue_ = false;  // the socket's send buffer is the transfer's
  int savedSendBuffer_ = 0;     // what the kernel said it was before
  Reader reader_{*this};
  Writer writer_{*this};
  std::function<void()> listener_;
};

}  // namespace platform::host
