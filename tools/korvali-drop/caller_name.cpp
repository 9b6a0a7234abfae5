/*
 * Takes a caller's bytes one at a time, parts telnet commands from typed characters and arrives at
 * a name. Two states run side by side: telnet_ says where in a command the next byte falls, phase_
 * how far the search for a name has come. feed() drives the first and hands complete options,
 * subnegotiations and plain bytes to the methods that move the second. A usable USER value ends
 * the search at once; otherwise the question is asked and the line editor collects the answer.
 * Nothing is sent from here: the strings returned are for the owner to send, that of start()
 * first.
 */
#include "korvali-drop/caller_name.h"

#include "platform/host/telnet.h"

namespace korvali_drop {
namespace {

namespace host = platform::host;

// NEW-ENVIRON's codes.
constexpr std::uint8_t kIs = 0;
constexpr std::uint8_t kSend = 1;
constexpr std::uint8_t kInfo = 2;
// The same numbers serve twice: right after the option byte 0 means IS, further in it means VAR,
// so environment() reads the kind by position before it looks for markers.
constexpr std::uint8_t kVar = 0;
constexpr std::uint8_t kValue = 1;
constexpr std::uint8_t kEsc = 2;
constexpr std::uint8_t kUserVar = 3;

// A subnegotiation longer than this is not an environment worth reading.
constexpr std::size_t kMaxSubnegotiation = 512;

constexpr std::string_view kPrompt = "\r\nYour name (Enter for Anonymous): ";

std::string command(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(host::kTelnetIac), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

std::optional<std::string> acceptableName(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  // "  Ann Lee " has its first non-blank at 2 and its last at 8, so 8 - 2 + 1 = 7 characters stay.
  // Length is checked only after this.
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text.size() > kCallerNameLength) return std::nullopt;
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  }
  return std::string(text);
}

CallerNameQuery::CallerNameQuery() : editor_(base::Text(), kCallerNameLength) {}

std::string CallerNameQuery::start() const {
  return command(host::kTelnetWill, host::kTelnetOptEcho) +
         command(host::kTelnetWill, host::kTelnetOptSga) +
         command(host::kTelnetDo, kTelnetOptNewEnviron);
}

std::string CallerNameQuery::giveUpWaiting() {
  // Once the question is out or the name is known this does nothing, so a late timeout cannot ask
  // twice.
  return waitingForClient() ? ask() : std::string();
}

std::string CallerNameQuery::ask() {
  phase_ = Phase::kAsking;
  return std::string(kPrompt);
}

std::string CallerNameQuery::negotiate(std::uint8_t verb, std::uint8_t option) {
  if (option == kTelnetOptNewEnviron) {
    // Only the first WILL is answered with a request; a repeated one finds the phase moved on and
    // gets no reply.
    if (verb == host::kTelnetWill && phase_ == Phase::kNegotiating) {
      phase_ = Phase::kAwaitingUser;
      const char send[] = {static_cast<char>(host::kTelnetIac),
                           static_cast<char>(host::kTelnetSb),
                           static_cast<char>(kTelnetOptNewEnviron),
                           static_cast<char>(kSend),
                           static_cast<char>(kVar),
                           'U',
                           'S',
                           'E',
                           'R',
                           static_cast<char>(host::kTelnetIac),
                           static_cast<char>(host::kTelnetSe)};
      // The length is given because the request holds a zero byte (VAR), at which a plain C string
      // would end.
      return std::string(send, sizeof send);
    }
    if (verb == host::kTelnetWont && waitingForClient()) return ask();
    return {};
  }
  // The door's two options are agreed already; others are the door's to
  // settle once it runs, so nothing is said of them here.
  return {};
}

// An IS (or INFO) subnegotiation: the USER variable's value, if fitting,
// is the name; an answer without one means asking.
std::string CallerNameQuery::environment() {
  if (sub_.size() < 2 || static_cast<std::uint8_t>(sub_[0]) != kTelnetOptNewEnviron) return {};
  const auto kind = static_cast<std::uint8_t>(sub_[1]);
  if (kind != kIs && kind != kInfo) return {};
  std::string varName;
  std::string value;
  bool inValue = false;
  bool isVar = false;
  std::optional<std::string> user;
  const auto finishVariable = [&] {
    // Runs at each new variable marker and once after the loop, as no marker follows the last
    // variable. A USER without a VALUE leaves the result as it was.
    if (isVar && varName == "USER" && inValue) user = acceptableName(value);
  };
  for (std::size_t i = 2; i < sub_.size(); ++i) {
    auto b = static_cast<std::uint8_t>(sub_[i]);
    if (b == kVar || b == kUserVar) {
      finishVariable();
      isVar = b == kVar;
      varName.clear();
      value.clear();
      inValue = false;
      continue;
    }
    if (b == kValue) {
      inValue = true;
      continue;
    }
    // ESC makes the next byte plain text even if it equals a marker.
    if (b == kEsc && i + 1 < sub_.size()) b = static_cast<std::uint8_t>(sub_[++i]);
    (inValue ? value : varName) += static_cast<char>(b);
  }
  finishVariable();
  // An answer that comes after the question was put is dropped, so it cannot replace what the
  // caller is typing.
  if (!waitingForClient()) return {};
  if (user) {
    name_ = *user;
    phase_ = Phase::kDone;
    return {};
  }
  // An INFO without a usable USER keeps the wait going, as the IS reply may still come.
  return kind == kIs ? ask() : std::string();
}

std::string CallerNameQuery::key(std::uint8_t byte) {
  if (phase_ != Phase::kAsking) return {};  // typed before the question: not an answer
  std::string echo(editor_.feed(byte));
  if (editor_.finished()) {
    // A blank or unfit answer becomes the anonymous name; there is no second question.
    name_ = acceptableName(editor_.text().view()).value_or(std::string(kAnonymousCaller));
    phase_ = Phase::kDone;
    echo += "\r\n";
  }
  return echo;
}

std::string CallerNameQuery::feed(std::uint8_t byte) {
  switch (telnet_) {
    case Telnet::kCr:
      telnet_ = Telnet::kData;
      // CR LF and CR NUL are one Enter.
      if (byte == 0 || byte == '\n') return {};
      // Another byte after the CR is input of its own, so it is handled again as data; telnet_ is
      // already reset, which keeps this to one extra call.
      return feed(byte);
    case Telnet::kData:
      if (byte == host::kTelnetIac) {
        telnet_ = Telnet::kIac;
        return {};
      }
      if (byte == '\r') telnet_ = Telnet::kCr;
      return key(byte);
    case Telnet::kIac:
      if (byte == host::kTelnetIac) {
        telnet_ = Telnet::kData;
        return key(byte);
      }
      if (byte >= host::kTelnetWill && byte <= host::kTelnetDont) {
        verb_ = byte;
        telnet_ = Telnet::kOption;
      } else if (byte == host::kTelnetSb) {
        sub_.clear();
        telnet_ = Telnet::kSub;
      } else {
        telnet_ = Telnet::kData;
      }
      return {};
    case Telnet::kOption:
      telnet_ = Telnet::kData;
      return negotiate(verb_, byte);
    case Telnet::kSub:
      if (byte == host::kTelnetIac) {
        telnet_ = Telnet::kSubIac;
      } else if (sub_.size() < kMaxSubnegotiation) {
        // Bytes over the limit are dropped but still scanned for IAC SE, so the end of the
        // subnegotiation is found.
        sub_ += static_cast<char>(byte);
      }
      return {};
    case Telnet::kSubIac:
      if (byte == host::kTelnetSe) {
        telnet_ = Telnet::kData;
        return environment();
      } else {
        // A doubled IAC stands for one data byte 255; IAC before any other byte but SE is dropped
        // together with that byte.
        if (byte == host::kTelnetIac && sub_.size() < kMaxSubnegotiation) sub_ += '\xff';
        telnet_ = Telnet::kSub;
      }
      return {};
  }
  return {};
}

}  // namespace korvali_drop
