/*
 * Splits a caller's byte stream into data and telnet commands. feed runs a state machine over the
 * bytes: data goes to one string, while a verb and its option go to negotiate, which adds any
 * answer to the other. The state, the pending verb and the option tables live in the decoder, so
 * each connection needs its own, and its caller must be sent telnetGreeting, whose offers the
 * constructor counts as made.
 */
#include "platform/host/telnet.h"

namespace platform::host {

namespace {
void answer(std::string& replies, std::uint8_t verb, std::uint8_t option) {
  replies.push_back(static_cast<char>(kTelnetIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}
bool ours(std::uint8_t option) {
  return option == kTelnetOptEcho || option == kTelnetOptSga;
}
}  // namespace

std::string telnetGreeting() {
  std::string g;
  answer(g, kTelnetWill, kTelnetOptEcho);
  answer(g, kTelnetWill, kTelnetOptSga);
  return g;
}

TelnetDecoder::TelnetDecoder() {
  // The greeting has offered these already.
  usEnabled_[kTelnetOptEcho] = true;
  usEnabled_[kTelnetOptSga] = true;
}

// Answers only a change, since two ends that acknowledge each other's acknowledgements would never
// stop. DO ECHO after the greeting finds the option enabled and gets no reply; after a DONT ECHO,
// answered with WONT, another DO ECHO gets WILL. The refused marks are never cleared, so a
// repeated request is refused once.
void TelnetDecoder::negotiate(std::uint8_t option, std::string& replies) {
  switch (verb_) {
    case kTelnetDo:
      if (ours(option)) {
        if (!usEnabled_[option]) answer(replies, kTelnetWill, option);
        usEnabled_[option] = true;
      } else if (!usRefused_[option]) {
        answer(replies, kTelnetWont, option);
        usRefused_[option] = true;
      }
      break;
    case kTelnetDont:
      if (usEnabled_[option]) answer(replies, kTelnetWont, option);
      usEnabled_[option] = false;
      break;
    case kTelnetWill:
      if (option == kTelnetOptSga) {
        if (!himEnabled_[option]) answer(replies, kTelnetDo, option);
        himEnabled_[option] = true;
      } else if (!himRefused_[option]) {
        answer(replies, kTelnetDont, option);
        himRefused_[option] = true;
      }
      break;
    case kTelnetWont:
      if (himEnabled_[option]) answer(replies, kTelnetDont, option);
      himEnabled_[option] = false;
      break;
    default:
      break;
  }
}

void TelnetDecoder::feed(std::span<const std::uint8_t> bytes, std::string& data,
                         std::string& replies) {
  for (const std::uint8_t b : bytes) {
    switch (state_) {
      case State::kCr:
        state_ = State::kData;
        // Any other byte is handled as data: in CR CR LF the second CR goes out too and swallows
        // the LF.
        if (b == 0x00 || b == '\n') break;  // the CR already went out
        [[fallthrough]];
      case State::kData:
        if (b == kTelnetIac) {
          state_ = State::kIac;
        } else {
          data.push_back(static_cast<char>(b));
          if (b == '\r') state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (b == kTelnetIac) {
          data.push_back(static_cast<char>(b));
          state_ = State::kData;
        } else if (b >= kTelnetWill) {
          // Kept in a member because the option byte may only come with the next feed.
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kTelnetSb) {
          state_ = State::kSub;
        } else {
          state_ = State::kData;  // NOP, GA, AYT, BRK ...: nothing the door needs
        }
        break;
      case State::kOption:
        negotiate(b, replies);
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kTelnetIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        // Only IAC SE ends a subnegotiation; a doubled IAC is part of its content, which is
        // skipped.
        state_ = b == kTelnetSe ? State::kData : State::kSub;
        break;
    }
  }
}

void telnetEncode(std::uint8_t byte, std::string& out) {
  if (byte == kTelnetIac) out.push_back(static_cast<char>(kTelnetIac));
  out.push_back(static_cast<char>(byte));
}

}  // namespace platform::host
