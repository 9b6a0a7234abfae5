/*
 * Turns the sender's growing byte stream into events and lets a script answer each one. The idle
 * hook calls serve(), which appends the port's output to wire_ and has parseOne() decode one item
 * at a time from cursor_. The cursor moves only when an item is complete, so a header or subpacket
 * cut short is decoded again from its start on a later call. inData_ and dataFormat_ carry the
 * state from a ZFILE or ZDATA header to the subpackets behind it.
 */
#include "zmodem/scripted_receiver.h"

#include <cstdio>

#include "platform/bios/idle.h"
#include "platform/hw/clock.h"
#include "zmodem/crc.h"
#include "zmodem/framing.h"

namespace zmodem_test {

namespace {

// The idle service is a plain function, so it finds its receiver here. It uses the pointer
// unchecked: one must be alive while the service is installed.
ScriptedReceiver* active = nullptr;

constexpr char kZdle = 0x18;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One byte of a binary stream at i: ZDLE escapes undone. -1 when more bytes
// are needed; frameEnd is set for ZDLE h/i/j/k.
int escaped(const std::string& s, std::size_t& i, int* frameEnd) {
  if (i >= s.size()) return -1;
  const auto c = static_cast<std::uint8_t>(s[i]);
  if (c != 0x18) {
    ++i;
    return c;
  }
  // A ZDLE at the very end leaves i on it, so the pair is read whole next time.
  if (i + 1 >= s.size()) return -1;
  const auto d = static_cast<std::uint8_t>(s[i + 1]);
  i += 2;
  // Header and CRC bytes are read with a null frameEnd: there ZDLE 'h' is an escaped 0x28, not the
  // end of a subpacket.
  if (d >= 'h' && d <= 'k' && frameEnd != nullptr) {
    *frameEnd = d;
    return d;
  }
  if (d == 'l') return 0x7F;
  if (d == 'm') return 0xFF;
  // A data byte 0x18 travels as 0x18 0x58, and 0x58 ^ 0x40 gives 0x18 back.
  return d ^ 0x40;
}

std::uint32_t crc32Of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = zmodem::crc32Update(static_cast<std::uint8_t>(c), crc);
  return ~crc;
}

void serviceIdle(int maxMs) {
  // Events are only ever added, so an equal count means nothing was decoded. A header still
  // incomplete counts as nothing, and the clock moves on.
  const std::size_t before = active->events().size();
  active->serve();
  // Nothing happened: the time the sender would have slept passes.
  if (active->events().size() == before && maxMs > 0) platform::hw::advanceTestClock(maxMs);
}

}  // namespace

std::uint16_t crc16Of(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (char c : bytes) crc = zmodem::crc16Update(static_cast<std::uint8_t>(c), crc);
  // Two zero bytes push the last 16 message bits through the register.
  return zmodem::crc16Update(0, zmodem::crc16Update(0, crc));
}

ScriptedReceiver::ScriptedReceiver(MemoryPort& port, Script script)
    : port_(port), script_(std::move(script)) {
  active = this;
  platform::bios::installIdleService(serviceIdle);
}

ScriptedReceiver::~ScriptedReceiver() {
  // The service goes first, since it would dereference the cleared pointer.
  platform::bios::installIdleService(nullptr);
  active = nullptr;
}

void ScriptedReceiver::hexHeaderFlags(std::uint8_t type, std::uint8_t p0, std::uint8_t p1,
                                      std::uint8_t p2, std::uint8_t p3) {
  const std::string body{static_cast<char>(type), static_cast<char>(p0), static_cast<char>(p1),
                         static_cast<char>(p2), static_cast<char>(p3)};
  // The CRC covers the five bytes themselves, not their hex digits.
  const std::uint16_t crc = crc16Of(body);
  char text[32];
  // The literal is split after \x18 because the 'B' would otherwise be read as one more hex digit
  // of the escape.
  std::snprintf(text, sizeof text,
                "**\x18"
                "B%02x%02x%02x%02x%02x%02x%02x\r\x8a\x11",
                type, p0, p1, p2, p3, crc >> 8, crc & 0xFF);
  port_.feed(text);
  // A receiver that asks for a position drops what follows until the
  // sender's next header.
  if (type == 9) inData_ = false;
}

void ScriptedReceiver::hexHeader(std::uint8_t type, std::uint32_t value) {
  const zmodem::Header h = zmodem::toHeader(value);
  hexHeaderFlags(type, h[0], h[1], h[2], h[3]);
}

void ScriptedReceiver::raw(std::string_view bytes) {
  port_.feed(bytes);
}

std::vector<Event> ScriptedReceiver::headers(std::uint8_t type) const {
  std::vector<Event> out;
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::kHeader && e.type == type) out.push_back(e);
  }
  return out;
}

std::vector<Event> ScriptedReceiver::subpackets() const {
  std::vector<Event> out;
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::kSubpacket) out.push_back(e);
  }
  return out;
}

void ScriptedReceiver::serve() {
  wire_ += port_.take();
  while (parseOne()) {
    // A copy, so the script keeps a valid event even if events_ grows. The script runs before the
    // next item is decoded, so a ZRPOS it sends already decides how bytes waiting in wire_ are
    // read.
    const Event e = events_.back();
    if (script_) script_(*this, e);
  }
}

bool ScriptedReceiver::parseOne() {
  const std::string& s = wire_;
  std::size_t i = cursor_;
  Event e;
  if (inData_) {
    int frameEnd = 0;
    while (frameEnd == 0) {
      const int b = escaped(s, i, &frameEnd);
      if (b < 0) return false;
      if (frameEnd == 0) e.data.push_back(static_cast<char>(b));
    }
    const int crcBytes = dataFormat_ == 'C' ? 4 : 2;
    std::string crc;
    for (int k = 0; k < crcBytes; ++k) {
      const int b = escaped(s, i, nullptr);
      if (b < 0) return false;
      crc.push_back(static_cast<char>(b));
    }
    // The frame end byte counts in the CRC, its ZDLE does not.
    const std::string covered = e.data + static_cast<char>(frameEnd);
    if (crcBytes == 4) {
      const std::uint32_t want = crc32Of(covered);
      std::uint32_t got = 0;
      for (int k = 0; k < 4; ++k)
        got |= std::uint32_t{static_cast<std::uint8_t>(crc[k])} << (8 * k);
      e.crcOk = got == want;
    } else {
      // CRC-16 comes high byte first, 0x1234 as 0x12 0x34; the CRC-32 above comes low byte first.
      const std::uint16_t want = crc16Of(covered);
      e.crcOk =
          (static_cast<std::uint8_t>(crc[0]) << 8 | static_cast<std::uint8_t>(crc[1])) == want;
    }
    if (frameEnd == 'k') {
      if (i >= s.size()) return false;  // the XON behind it is still due
      if (s[i] == 0x11) ++i;
    }
    e.kind = Event::Kind::kSubpacket;
    e.format = dataFormat_;
    e.frameEnd = static_cast<std::uint8_t>(frameEnd);
    // After 'i' or 'j' another subpacket follows; 'h' and 'k' close the frame, so a header is
    // looked for next.
    inData_ = frameEnd == 'i' || frameEnd == 'j';
  } else {
    // Bytes before the next header are reported as they are.
    const std::size_t pad = s.find('*', i);
    if (pad != i) {
      const std::size_t end = pad == std::string::npos ? s.size() : pad;
      // With nothing left to read, an empty event here would keep serve() looping forever.
      if (end == i) return false;
      e.raw = s.substr(i, end - i);
      cursor_ = end;
      events_.push_back(e);
      return true;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] == '*') ++j;
    if (j + 1 >= s.size()) return false;
    // Stars without a ZDLE behind them are no header: "**x" gives the raw event "**", then "x"
    // starts the next one.
    if (s[j] != kZdle) {
      e.raw = s.substr(i, j - i);
      cursor_ = j;
      events_.push_back(e);
      return true;
    }
    const char format = s[j + 1];
    i = j + 2;
    std::string body;
    if (format == 'B') {
      // Seven bytes as 14 digits: type, four position or flag bytes, CRC. The line ending is not
      // waited for; if it comes later, it becomes a raw event.
      if (i + 14 > s.size()) return false;
      for (int k = 0; k < 7; ++k) {
        body.push_back(static_cast<char>(hexValue(s[i]) * 16 + hexValue(s[i + 1])));
        i += 2;
      }
      e.crcOk = crc16Of(body.substr(0, 5)) ==
                (static_cast<std::uint8_t>(body[5]) << 8 | static_cast<std::uint8_t>(body[6]));
      // CR, LF | 0x80 and XON after it.
      while (i < s.size() && (s[i] == '\r' || s[i] == '\x8a' || s[i] == '\x0a' || s[i] == 0x11))
        ++i;
    } else {
      // Type and four bytes, then a CRC of four bytes for 'C' or two otherwise.
      const int n = format == 'C' ? 9 : 7;
      for (int k = 0; k < n; ++k) {
        const int b = escaped(s, i, nullptr);
        if (b < 0) return false;
        body.push_back(static_cast<char>(b));
      }
      if (format == 'C') {
        const std::uint32_t want = crc32Of(body.substr(0, 5));
        std::uint32_t got = 0;
        for (int k = 0; k < 4; ++k)
          got |= std::uint32_t{static_cast<std::uint8_t>(body[5 + k])} << (8 * k);
        e.crcOk = got == want;
      } else {
        e.crcOk = crc16Of(body.substr(0, 5)) ==
                  (static_cast<std::uint8_t>(body[5]) << 8 | static_cast<std::uint8_t>(body[6]));
      }
    }
    // A header with a wrong CRC is still reported, with crcOk false.
    e.kind = Event::Kind::kHeader;
    e.format = format;
    e.type = static_cast<std::uint8_t>(body[0]);
    for (int k = 0; k < 4; ++k) e.p[k] = static_cast<std::uint8_t>(body[1 + k]);
    if (format != 'B' && (e.type == 4 || e.type == 10)) {  // ZFILE, ZDATA
      inData_ = true;
      dataFormat_ = format;
    }
  }
  cursor_ = i;
  events_.push_back(e);
  return true;
}

}  // namespace zmodem_test
