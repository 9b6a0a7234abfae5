#pragma once
// The caller's name for a call that no board answered (a telnet port that
// goes straight to the wall): the telnet client's USER variable when it
// sends one (NEW-ENVIRON), else asked once with the door's line editor.
// There is no password: whatever name the caller gives is the name.
//
// CallerNameQuery is the byte machine of that exchange; feeding the
// caller's bytes in pieces gives what feeding them whole gives.

#include <cstdint>
#include <optional>
#include <string>

#include "door/io/line_editor.h"

namespace korvali_drop {

inline constexpr std::uint8_t kTelnetOptNewEnviron = 39;
inline constexpr std::size_t kCallerNameLength = 30;
inline constexpr std::string_view kAnonymousCaller = "Anonymous";

class CallerNameQuery {
 public:
  CallerNameQuery();
  // What to send first: the door's own options (it echoes, no go-ahead)
  // and the question whether the client will tell its environment.
  std::string start() const;
  // One byte from the caller; returns what to send back.
  std::string feed(std::uint8_t byte);
  // The client said nothing of its environment in time: ask.
  std::string giveUpWaiting();
  bool waitingForClient() const {
    return phase_ == Phase::kNegotiating || phase_ == Phase::kAwaitingUser;
  }
  bool done() const { return phase_ == Phase::kDone; }
  // The last byte was a CR, whose LF or NUL may still be on the way.
  bool afterCr() const { return telnet_ == Telnet::kCr; }
  // The name, once done: CP437, 1..30 printable characters.
  const std::string& name() const { return name_; }

 private:
  enum class Phase { kNegotiating, kAwaitingUser, kAsking, kDone };
  enum class Telnet { kData, kCr, kIac, kOption, kSub, kSubIac };

  std::string negotiate(std::uint8_t verb, std::uint8_t option);
  std::string environment();
  std::string ask();
  std::string key(std::uint8_t byte);

  Phase phase_ = Phase::kNegotiating;
  Telnet telnet_ = Telnet::kData;
  std::uint8_t verb_ = 0;
  std::string sub_;  // a subnegotiation's bytes, bounded
  door::io::LineEditor editor_;
  std::string name_;
};

// A name as the caller gave it: printable ASCII, 1..30 characters after
// the blanks around it are taken off; nothing otherwise.
std::optional<std::string> acceptableName(std::string_view text);

// Runs the exchange on descriptors 0 (from the caller) and 1 (to the
// caller). Nothing when the caller hung up or took longer than
// answerSeconds to answer.
std::optional<std::string> askCallerName(int answerSeconds);

}  // namespace korvali_drop
