/*
 * Converts a stored message between its bytes and a StoredMessage, and header dates between their
 * text forms. Decoding and encoding walk the same layout: four text fields of 36, 36, 72 and 20
 * bytes (164), then thirteen 16-bit words (26), which makes the 190-byte header, then the body.
 * The two lists of words must keep the same order, as nothing but position tells one number from
 * another.
 */
#include "ibol/stored_message.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace ibol {
namespace {

constexpr std::size_t kFromSize = 36;
constexpr std::size_t kToSize = 36;
constexpr std::size_t kSubjectSize = 72;
constexpr std::size_t kDateSize = 20;

constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string field(std::span<const std::uint8_t> bytes) {
  // Without a NUL, find returns the end and the whole field is the text.
  const auto end = std::find(bytes.begin(), bytes.end(), 0);
  return std::string(bytes.begin(), end);
}

void putField(std::vector<std::uint8_t>& out, std::string_view text, std::size_t size) {
  // One byte is kept back for the NUL: a 36-byte field holds at most 35 characters. "Bob" becomes
  // 3 bytes and 33 zeros, so the next field starts where it should.
  const std::size_t n = std::min(text.size(), size - 1);
  std::size_t i = 0;
  for (; i < n && text[i] != '\0'; ++i) out.push_back(static_cast<std::uint8_t>(text[i]));
  out.insert(out.end(), size - i, 0);
}

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Low byte first: 0x34 0x12 gives 0x1234. The caller must make sure that at + 1 is inside bytes.
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void putWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// On failure value may be untouched or hold a partial number, so it counts only after a true
// result.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Gives 1 to 12, or 0 for no month; the match is exact as to case.
int month(std::string_view text, std::size_t at) {
  if (at + 3 > text.size()) return 0;
  const std::string_view name = text.substr(at, 3);
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

MessageRead decodeStoredMessage(std::span<const std::uint8_t> bytes) {
  MessageRead read;
  if (bytes.size() < kMessageHeaderSize) {
    read.error = "shorter than a message header (" + std::to_string(bytes.size()) + " bytes)";
    return read;
  }
  if (bytes.size() > kMaxMessageBytes) {
    read.error = "larger than " + std::to_string(kMaxMessageBytes / 1024) + " KiB";
    return read;
  }
  StoredMessage& m = read.message;
  std::size_t at = 0;
  // Each call moves at past one field, so the calls below must stay in the order of the header.
  const auto text = [&](std::size_t size) {
    std::string value = field(bytes.subspan(at, size));
    at += size;
    return value;
  };
  m.from = text(kFromSize);
  m.to = text(kToSize);
  m.subject = text(kSubjectSize);
  m.dateTime = text(kDateSize);
  for (std::uint16_t* w :
       {&m.timesRead, &m.destNode, &m.origNode, &m.cost, &m.origNet, &m.destNet, &m.destZone,
        &m.origZone, &m.destPoint, &m.origPoint, &m.replyTo, &m.attribute, &m.nextReply}) {
    *w = word(bytes, at);
    at += 2;
  }
  m.body = field(bytes.subspan(kMessageHeaderSize));
  return read;
}

std::vector<std::uint8_t> encodeStoredMessage(const StoredMessage& m) {
  std::vector<std::uint8_t> out;
  out.reserve(kMessageHeaderSize + m.body.size() + 1);
  putField(out, m.from, kFromSize);
  putField(out, m.to, kToSize);
  putField(out, m.subject, kSubjectSize);
  putField(out, m.dateTime, kDateSize);
  for (std::uint16_t w :
       {m.timesRead, m.destNode, m.origNode, m.cost, m.origNet, m.destNet, m.destZone, m.origZone,
        m.destPoint, m.origPoint, m.replyTo, m.attribute, m.nextReply}) {
    putWord(out, w);
  }
  for (char c : m.body) {
    // decodeStoredMessage ends the body at its first NUL, so bytes after one would be lost to a
    // reader anyway.
    if (c == '\0') break;
    out.push_back(static_cast<std::uint8_t>(c));
  }
  out.push_back(0);
  return out;
}

std::string fidoDateTime(int year, int month, int day, int hour, int minute, int second) {
  char text[32];
  // The remainders hold each number to two digits (2027 gives 27), so a valid time takes 19
  // characters and fills the 20-byte date field with its NUL. The clamp keeps the month inside
  // kMonths.
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", day % 100,
                kMonths[static_cast<std::size_t>(std::clamp(month, 1, 12) - 1)].data(), year % 100,
                hour % 100, minute % 100, second % 100);
  return text;
}

// Tries the newer layout, then the older one, by fixed positions: "02 Jan 27  20:41:00" and "Sat
// 2 Jan 27 20:41" both give "2027-01-02 20:41". The size test comes first in the second branch
// because it indexes fido directly.
std::string isoFromFidoDateTime(std::string_view fido) {
  int day = 0;
  int year = 0;
  int hour = 0;
  int minute = 0;
  int mon = 0;
  // "DD Mon YY  HH:MM:SS", or the older "Www DD Mon YY HH:MM" (day may be
  // one digit, with a blank before it).
  if (digits(fido, 0, 2, day) && (mon = month(fido, 3)) != 0 && digits(fido, 7, 2, year) &&
      digits(fido, 11, 2, hour) && digits(fido, 14, 2, minute)) {
  } else if (fido.size() >= 19 && fido[3] == ' ' &&
             (digits(fido, 4, 2, day) || (fido[4] == ' ' && digits(fido, 5, 1, day))) &&
             (mon = month(fido, 7)) != 0 && digits(fido, 11, 2, year) &&
             digits(fido, 14, 2, hour) && digits(fido, 17, 2, minute)) {
  } else {
    return {};
  }
  // digits lets through any two-digit number, such as hour 99, so the ranges are checked here.
  if (day < 1 || day > 31 || hour > 23 || minute > 59) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d",
                year >= 80 ? 1900 + year : 2000 + year, mon, day, hour, minute);
  return text;
}

}  // namespace ibol
