#pragma once
// The telnet layer of a socket line: commands are taken out of the caller's
// bytes and answered minimally (the door echoes and suppresses go-ahead,
// every other option is refused), CR NUL and CR LF arrive as one CR, and a
// 0xFF data byte goes out doubled.
//
// TelnetDecoder is a resumable byte machine: feeding a stream in pieces
// gives what feeding it whole gives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform::host {

inline constexpr std::uint8_t kTelnetIac = 0xFF;
inline constexpr std::uint8_t kTelnetDont = 0xFE;
inline constexpr std::uint8_t kTelnetDo = 0xFD;
inline constexpr std::uint8_t kTelnetWont = 0xFC;
inline constexpr std::uint8_t kTelnetWill = 0xFB;
inline constexpr std::uint8_t kTelnetSb = 0xFA;
inline constexpr std::uint8_t kTelnetSe = 0xF0;
inline constexpr std::uint8_t kTelnetOptEcho = 1;
inline constexpr std::uint8_t kTelnetOptSga = 3;
inline constexpr std::uint8_t kTelnetOptTtype = 24;
inline constexpr std::uint8_t kTelnetOptNaws = 31;

// What a client told of its terminal when asked (TelnetDecoder::askTerminal).
struct TelnetTerminal {
  std::string type;  // TERMINAL-TYPE's first answer, printable ASCII only
  int columns = 0;   // NAWS; 0 when not told
  int rows = 0;
  // Each question has its answer or a refusal.
  bool typeSettled = true;
  bool sizeSettled = true;
};

// What the door says when a caller connects: WILL ECHO, WILL SGA.
std::string telnetGreeting();

class TelnetDecoder {
 public:
  TelnetDecoder();
  // Appends the caller's data bytes to data and the answers owed to the
  // caller to replies.
  void feed(std::span<const std::uint8_t> bytes, std::string& data, std::string& replies);

  // Appends DO TERMINAL-TYPE and DO NAWS; the client's answers then fill
  // terminal().
  void askTerminal(std::string& out);
  const TelnetTerminal& terminal() const { return terminal_; }

 private:
  enum class State { kData, kCr, kIac, kOption, kSub, kSubIac };
  static constexpr std::size_t kSubCap = 64;
  void negotiate(std::uint8_t option, std::string& replies);
  bool asked(std::uint8_t option) const;
  void subnegotiation();

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  // Options already agreed or refused, so an answer is sent once per change.
  bool usEnabled_[256] = {};
  bool usRefused_[256] = {};
  bool himEnabled_[256] = {};
  bool himRefused_[256] = {};
  bool askedTerminal_ = false;
  TelnetTerminal terminal_;
  // A subnegotiation's bytes; a longer one is skipped whole.
  std::uint8_t sub_[kSubCap] = {};
  std::size_t subLength_ = 0;
  bool subTooLong_ = false;
};

// The byte as it goes to a telnet caller (0xFF doubled).
void telnetEncode(std::uint8_t byte, std::string& out);

}  // namespace platform::host
