/*
 * Assembles one multi-byte UTF-8 character at a time. start takes the payload bits of the lead
 * byte, the number of bytes owed and the range allowed for the first of them; next checks each
 * byte against that range and shifts its six bits in. The character is complete only when next
 * returns kDone.
 */
#include "platform/host/utf8_reader.h"

namespace platform::host {
namespace {

constexpr std::uint8_t kContinuationLow = 0x80;
constexpr std::uint8_t kContinuationHigh = 0xBF;
constexpr std::uint8_t kContinuationBits = 0x3F;
constexpr int kContinuationShift = 6;

// Lead bytes: C0 and C1 could only start overlong forms, F5..FF nothing.
constexpr std::uint8_t kLead2Low = 0xC2;
constexpr std::uint8_t kLead3Low = 0xE0;
constexpr std::uint8_t kLead4Low = 0xF0;
constexpr std::uint8_t kLead4High = 0xF4;
constexpr std::uint8_t kLead2Bits = 0x1F;
constexpr std::uint8_t kLead3Bits = 0x0F;
constexpr std::uint8_t kLead4Bits = 0x07;

// Lead bytes whose first continuation byte has a narrower range.
constexpr std::uint8_t kLeadE0 = 0xE0;
// E0 80..9F would encode values below 0x800, which fit in two bytes.
constexpr std::uint8_t kAfterE0Low = 0xA0;  // no overlong 3-byte form
constexpr std::uint8_t kLeadED = 0xED;
constexpr std::uint8_t kAfterEDHigh = 0x9F;  // no surrogate
constexpr std::uint8_t kLeadF0 = 0xF0;
constexpr std::uint8_t kAfterF0Low = 0x90;  // no overlong 4-byte form
constexpr std::uint8_t kLeadF4 = 0xF4;
constexpr std::uint8_t kAfterF4High = 0x8F;  // nothing past U+10FFFF

}  // namespace

bool Utf8Reader::start(std::uint8_t lead) {
  low_ = kContinuationLow;
  high_ = kContinuationHigh;
  if (lead >= kLead2Low && lead < kLead3Low) {
    character_ = lead & kLead2Bits;
    remaining_ = 1;
  } else if (lead >= kLead3Low && lead < kLead4Low) {
    character_ = lead & kLead3Bits;
    remaining_ = 2;
    if (lead == kLeadE0) low_ = kAfterE0Low;
    if (lead == kLeadED) high_ = kAfterEDHigh;
  } else if (lead >= kLead4Low && lead <= kLead4High) {
    character_ = lead & kLead4Bits;
    remaining_ = 3;
    if (lead == kLeadF0) low_ = kAfterF0Low;
    if (lead == kLeadF4) high_ = kAfterF4High;
  } else {
    remaining_ = 0;
  }
  return remaining_ > 0;
}

Utf8Reader::Next Utf8Reader::next(std::uint8_t byte) {
  // Without a successful start there is nothing to continue.
  if (remaining_ == 0) return Next::kBroken;
  if (byte < low_ || byte > high_) {
    // The offending byte is not taken in, so the caller can pass it to start.
    remaining_ = 0;
    return Next::kBroken;
  }
  // For E2 82 AC, start leaves 0x2; 82 makes it 0x82 and AC makes it 0x20AC, the euro sign.
  character_ = (character_ << kContinuationShift) | (byte & kContinuationBits);
  // Only the first continuation byte can have a narrowed range, so the full one applies from here
  // on.
  low_ = kContinuationLow;
  high_ = kContinuationHigh;
  return --remaining_ == 0 ? Next::kDone : Next::kMore;
}

}  // namespace platform::host
