/*
 * Splits a caller's byte stream into data and telnet commands, and builds the replies as bytes for
 * the code that calls it to send. feed drives a state machine one byte at a time, handing a
 * finished option command to negotiate and a finished subnegotiation to subnegotiation. The
 * decoder starts out as if telnetGreeting had been sent, so that greeting belongs at the start of
 * the connection. Terminal type and size are accepted only after askTerminal.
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

// Answers the option according to the verb that feed kept in verb_. A reply goes out only when the
// state changes, which keeps two ends from acknowledging each other forever.
void TelnetDecoder::negotiate(std::uint8_t option, std::string& replies) {
  switch (verb_) {
    case kTelnetDo:
      if (ours(option)) {
        // The DO that answers the greeting finds the option already enabled and gets no reply.
        // After a DONT has cleared it, a new DO is answered with WILL.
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
      if (asked(option)) {
        // The answer to our DO: no DO back, or the two would loop.
        if (!himEnabled_[option] && option == kTelnetOptTtype) {
          // IAC SB TERMINAL-TYPE SEND IAC SE: agreeing to the option does not yet tell the type,
          // so it is requested here, once per change to enabled.
          const char send[] = {'\xff', '\xfa', kTelnetOptTtype, 1, '\xff', '\xf0'};
          replies.append(send, sizeof send);
        }
        himEnabled_[option] = true;
      } else if (option == kTelnetOptSga) {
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
      // A refusal settles the question too, so that nobody goes on waiting for an answer.
      if (asked(option)) {
        if (option == kTelnetOptTtype) terminal_.typeSettled = true;
        if (option == kTelnetOptNaws) terminal_.sizeSettled = true;
      }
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
        // Left before the byte is looked at: CR LF "A" gives CR "A", while in CR "A" the "A" falls
        // through as ordinary data. A second CR is data as well and enters kCr again.
        state_ = State::kData;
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
          // Bytes 0xFB to 0xFE are WILL, WONT, DO and DONT, each followed by an option byte; 0xFF
          // was handled above.
          state_ = State::kData;
        } else if (b >= kTelnetWill) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kTelnetSb) {
          state_ = State::kSub;
          subLength_ = 0;
          subTooLong_ = false;
        } else {
          state_ = State::kData;  // NOP, GA, AYT, BRK ...: nothing the door needs
        }
        break;
      case State::kOption:
        negotiate(b, replies);
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kTelnetIac) {
          state_ = State::kSubIac;
        } else if (subLength_ < kSubCap) {
          sub_[subLength_++] = b;
        } else {
          // The remaining bytes are still read up to IAC SE, so that they do not leak into the
          // data.
          subTooLong_ = true;
        }
        break;
      case State::kSubIac:
        if (b == kTelnetSe) {
          if (!subTooLong_) subnegotiation();
          state_ = State::kData;
        } else {
          // IAC IAC is a data 0xFF; anything else after IAC is taken as data too.
          if (subLength_ < kSubCap) {
            sub_[subLength_++] = b;
          } else {
            subTooLong_ = true;
          }
          state_ = State::kSub;
        }
        break;
    }
  }
}

// Until this is called both flags read as settled. From here each stays false until its answer or
// refusal arrives.
void TelnetDecoder::askTerminal(std::string& out) {
  askedTerminal_ = true;
  terminal_.typeSettled = false;
  terminal_.sizeSettled = false;
  answer(out, kTelnetDo, kTelnetOptTtype);
  answer(out, kTelnetDo, kTelnetOptNaws);
}

bool TelnetDecoder::asked(std::uint8_t option) const {
  return askedTerminal_ && (option == kTelnetOptTtype || option == kTelnetOptNaws);
}

void TelnetDecoder::subnegotiation() {
  constexpr std::uint8_t kIs = 0;
  constexpr std::size_t kLongestType = 40;
  // The length is tested first, because sub_[0] may still hold a byte of an earlier
  // subnegotiation.
  if (subLength_ == 0 || !asked(sub_[0]) || !himEnabled_[sub_[0]]) return;
  if (sub_[0] == kTelnetOptNaws && subLength_ == 5) {
    // Each size is two bytes, high byte first: 0, 132 gives 132 columns, and 1, 44 gives 1 * 256 +
    // 44 = 300.
    terminal_.columns = sub_[1] << 8 | sub_[2];
    terminal_.rows = sub_[3] << 8 | sub_[4];
    terminal_.sizeSettled = true;
  } else if (sub_[0] == kTelnetOptTtype && subLength_ >= 2 && sub_[1] == kIs &&
             !terminal_.typeSettled) {
    std::string type;
    // Starts after the option and IS bytes. Spaces, control bytes and bytes from 0x7F up are
    // dropped, and the name stops at 40 characters.
    for (std::size_t i = 2; i < subLength_ && type.size() < kLongestType; ++i) {
      if (sub_[i] > 0x20 && sub_[i] < 0x7F) type.push_back(static_cast<char>(sub_[i]));
    }
    terminal_.type = type;
    // Set even when no printable character was left, so an empty type counts as an answer and
    // later ones are ignored.
    terminal_.typeSettled = true;
  }
}

void telnetEncode(std::uint8_t byte, std::string& out) {
  if (byte == kTelnetIac) out.push_back(static_cast<char>(kTelnetIac));
  out.push_back(static_cast<char>(byte));
}

}  // namespace platform::host
