/*
 * Converts between the door's CP437 bytes and a caller's UTF-8. Incoming bytes from 0x80 up go
 * through reader_, which keeps a half-read character between calls of feed, and finish turns each
 * completed one into a single byte.
 */
#include "platform/host/utf8_line.h"

#include "platform/console/cp437.h"

namespace platform::host {

namespace {

constexpr std::uint8_t kFirstHighByte = 0x80;

}  // namespace

void appendCp437ForUtf8Caller(std::uint8_t byte, std::string& out) {
  if (byte < kFirstHighByte) {
    out.push_back(static_cast<char>(byte));
  } else {
    console::appendCp437AsUtf8(out, byte);
  }
}

void Utf8Decoder::finish(std::string& cp437) {
  const auto byte = console::unicodeToCp437(reader_.character());
  // U+00E9, received as C3 A9, becomes 0x82; a result below 0x80 is dropped.
  if (byte && *byte >= kFirstHighByte) cp437.push_back(static_cast<char>(*byte));
}

void Utf8Decoder::feed(std::span<const std::uint8_t> bytes, std::string& cp437) {
  for (const std::uint8_t b : bytes) {
    if (reader_.inCharacter()) {
      // In C3 41 the 41 breaks the sequence and still arrives as "A".
      const Utf8Reader::Next next = reader_.next(b);
      if (next == Utf8Reader::Next::kMore) continue;
      if (next == Utf8Reader::Next::kDone) {
        finish(cp437);
        continue;
      }
      // The sequence broke off: it is dropped, and this byte starts afresh.
    }
    if (b < kFirstHighByte) {
      cp437.push_back(static_cast<char>(b));
    } else {
      reader_.start(b);
    }
  }
}

}  // namespace platform::host
