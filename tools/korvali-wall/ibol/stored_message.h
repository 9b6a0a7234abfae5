#pragma once
// One message of a stored-message area: the 190-byte header of the FidoNet
// stored-message format (fixed text fields ending in NUL, little-endian
// 16-bit numbers), then the body up to its NUL. File names are the
// message numbers, "N.msg".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ibol {

inline constexpr std::size_t kMessageHeaderSize = 190;
// A liner's post is well under a kilobyte; a message file past this is
// refused unread rather than held whole.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;

// Attribute bits the wall sets or looks at.
inline constexpr std::uint16_t kAttrPrivate = 0x0001;
inline constexpr std::uint16_t kAttrSent = 0x0008;
inline constexpr std::uint16_t kAttrLocal = 0x0100;

struct StoredMessage {
  std::string from;      // at most 35 characters
  std::string to;        // at most 35
  std::string subject;   // at most 71
  std::string dateTime;  // at most 19: "DD Mon YY  HH:MM:SS"
  std::uint16_t timesRead = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNode = 0;
  std::uint16_t cost = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t destZone = 0;
  std::uint16_t origZone = 0;
  std::uint16_t destPoint = 0;
  std::uint16_t origPoint = 0;
  std::uint16_t replyTo = 0;
  std::uint16_t attribute = 0;
  std::uint16_t nextReply = 0;
  std::string body;  // lines end in CR; no NUL inside
};

struct MessageRead {
  StoredMessage message;
  std::string error;  // empty when the bytes are a message
};

// Any bytes: a message, or why they are not one (too short for the
// header, larger than kMaxMessageBytes). Text fields end at their first
// NUL or at the field's end; the body ends at its first NUL or the end.
MessageRead decodeStoredMessage(std::span<const std::uint8_t> bytes);
// Fields longer than they can be are cut; the body gets its closing NUL.
std::vector<std::uint8_t> encodeStoredMessage(const StoredMessage& message);

// "DD Mon YY  HH:MM:SS" for a broken-down time.
std::string fidoDateTime(int year, int month, int day, int hour, int minute, int second);
// The date of a header as "YYYY-MM-DD HH:MM" (years 80..99 are 19xx, the
// rest 20xx; the older "Www DD Mon YY HH:MM" form is read too); empty when
// it is neither form.
std::string isoFromFidoDateTime(std::string_view fido);

}  // namespace ibol
