// Headers and subpackets as they go on the line, and the header reader fed
// whole and in pieces.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "serial/port.h"
#include "zmodem/crc.h"
#include "zmodem/framing.h"
#include "zmodem/header_reader.h"
#include "zmodem/memory_port.h"
#include "zmodem/scripted_receiver.h"
#include "zmodem/send_state_machine.h"
#include "zmodem/status.h"

namespace {

using namespace zmodem;
using zmodem_test::MemoryPort;

// A sender on an in-memory port, so tests can compare exact bytes. Its fields are set directly
// where a test needs a known start; lastSent and the reader's state otherwise carry over from call
// to call.
class Framing : public ::testing::Test {
 protected:
  void SetUp() override {
    z = createZmodemSender(port.port());
    ASSERT_NE(z, nullptr);
  }
  void TearDown() override { destroyZmodemSender(z); }

  std::string escaped(std::string_view bytes) {
    for (char c : bytes) sendEscaped(*z, static_cast<std::uint8_t>(c));
    return port.take();
  }
  // Feeds bytes and reads; the status the reader left.
  std::uint16_t read(std::string_view bytes) {
    // readHeader works on what has been fed so far. An unfinished header stays in z, and the next
    // call goes on from there.
    port.feed(bytes);
    readHeader(*z);
    return serial::portError;
  }

  MemoryPort port;
  ZmodemSender* z = nullptr;
};

TEST_F(Framing, EscapingFollowsTheByteAndTheOneBeforeIt) {
  struct Case {
    std::string in;
    std::string out;
  };
  // An escaped byte becomes 0x18 and the byte with bit 6 flipped: CR, 0x0D, goes out as M, 0x4D.
  // CR needs this only after "@", and bit 7 is disregarded in both, so 0xC0 0x8D is escaped as
  // well while "a" and CR pass unchanged.
  for (const Case& c : {Case{"@\r", "@\x18M"}, Case{"\xc0\x8d", "\xc0\x18\xcd"}, Case{"a\r", "a\r"},
                        Case{"\x10\x11\x13\x18", "\x18P\x18Q\x18S\x18X"},
                        Case{"\x90\x91\x93", "\x18\xd0\x18\xd1\x18\xd3"},
                        Case{"\x98\x7f\xff\x01", "\x18\xd8\x7f\xff\x01"}}) {
    z->lastSent = 0;
    EXPECT_EQ(escaped(c.in), c.out) << c.in;
  }
}

// ESCCTL is honoured; ESC8 is ignored, high bytes go as they are.
TEST_F(Framing, ReceiverRequestsEscapeControlBytesButNotHighBytes) {
  setEscapeFlags(*z, kEscCtl);
  EXPECT_EQ(escaped(std::string("\x01\x1f\x81 A\x7f", 6)), "\x18\x41\x18\x5f\x18\xc1 A\x7f");
  // The new flags replace the old ones: 0x01 goes out plain again, while 0x90 is escaped whatever
  // the flags.
  setEscapeFlags(*z, kEsc8);
  EXPECT_EQ(escaped("\x81\xff\x01\x90"), "\x81\xff\x01\x18\xd0");
}

TEST_F(Framing, ZrqinitIsTwentyOneBytes) {
  z->txHeader = {};
  sendHexHeader(*z, kZrqinit);
  // Four bytes of lead-in, fourteen hex digits for type, data and CRC, then CR, 0x8A and XON make
  // 21. ZFIN goes without the XON, hence 20.
  EXPECT_EQ(port.take(),
            "**\x18"
            "B00000000000000\r\x8a\x11");
  sendHexHeader(*z, kZfin);
  const std::string fin = port.take();
  EXPECT_EQ(fin.size(), 20u);
  EXPECT_EQ(fin.substr(0, 14),
            "**\x18"
            "B0800000000");
}

TEST_F(Framing, HexHeaderCarriesTheCrcOfTypeAndData) {
  z->txHeader = toHeader(0x12345678);
  sendHexHeader(*z, kZrpos);
  const std::string crc = [] {
    char text[8];
    std::snprintf(text, sizeof text, "%04x",
                  zmodem_test::crc16Of(std::string("\x09\x78\x56\x34\x12", 5)));
    return std::string(text);
  }();
  EXPECT_EQ(port.take(),
            "**\x18"
            "B0978563412" +
                crc + "\r\x8a\x11");
}

TEST_F(Framing, EmptySubpacketIsZdleFrameEndAndCrc) {
  z->crc32Negotiated = false;
  buildDataSubpacket(*z, {});
  EXPECT_EQ(z->workLength, 0);
  z->frameEnd = kZcrce;
  sendDataSubpacket(*z);
  // The CRC takes in the frame end character but not the ZDLE before it, and goes out high byte
  // first.
  const std::uint16_t crc = zmodem_test::crc16Of("h");
  std::string want = "\x18h";
  want += static_cast<char>(crc >> 8);
  want += static_cast<char>(crc & 0xFF);
  EXPECT_EQ(port.take(), want);
}

TEST_F(Framing, BlockIsEscapedAndCheckedAsTheByteWriterWouldForEveryRequest) {
  // Every byte value after an "@" and after a plain byte, with a block that
  // starts with CR after an "@" left by what went before.
  std::vector<std::uint8_t> block;
  for (int v = 0; v < 256; ++v) {
    for (const std::uint8_t before : {std::uint8_t{'@'}, std::uint8_t{'x'}}) {
      block.push_back(before);
      block.push_back(static_cast<std::uint8_t>(v));
    }
  }
  // The loops give 256 * 2 * 2 = 1024 bytes, a full block. CR replaces the first "@", so its
  // escape depends on the lastSent set before the block.
  block[0] = '\r';
  for (const std::uint8_t flags :
       {std::uint8_t{0}, kEscCtl, kEsc8, std::uint8_t{kEscCtl | kEsc8}}) {
    setEscapeFlags(*z, flags);
    z->lastSent = '@';
    std::vector<std::uint8_t> want;
    for (const std::uint8_t b : block) {
      std::uint8_t out[2];
      // escapeByte stores one or two bytes in out and returns how many, which gives the end of the
      // range to append.
      want.insert(want.end(), out, out + escapeByte(*z, b, out));
    }
    const std::uint8_t lastWanted = z->lastSent;
    // The reference loop has moved lastSent on, so it is put back for the builder to start from
    // the same state.
    z->lastSent = '@';
    buildDataSubpacket(*z, block);
    EXPECT_EQ(std::vector<std::uint8_t>(z->workBuffer, z->workBuffer + z->workLength), want)
        << int{flags};
    EXPECT_EQ(z->lastSent, lastWanted) << int{flags};
  }
  // Lengths on both sides of eight and up to a full block. The CRC is taken over the data before
  // escaping.
  for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 1023u, 1024u}) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) crc = zmodem::crc32Update(block[i], crc);
    buildDataSubpacket(*z, std::span(block).first(n));
    EXPECT_EQ(z->dataCrc, crc) << n;
  }
}

TEST_F(Framing, CrcByteAfterAnAtIsEscapedBecauseTheFrameEndLeavesLastSentAlone) {
  // A two-byte block ending in "@" whose CRC-16 begins with 0x0D.
  z->crc32Negotiated = false;
  std::string block;
  for (int b = 0; b < 65536 && block.empty(); ++b) {
    const std::string trial{static_cast<char>(b & 0xFF), static_cast<char>(b >> 8), '@'};
    // An earlier "@", with or without bit 7, would blur the case; the last byte alone is to be
    // one.
    if ((trial[0] & 0x7F) == '@' || (trial[1] & 0x7F) == '@') continue;
    if ((zmodem_test::crc16Of(trial + "h") >> 8) == 0x0D) block = trial;
  }
  ASSERT_FALSE(block.empty());
  z->lastSent = 0;
  buildDataSubpacket(*z, {reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
  z->frameEnd = kZcrce;
  sendDataSubpacket(*z);
  const std::string wire = port.take();
  // The line ends in ZDLE, h, ZDLE, M and the low CRC byte. M is the escaped 0x0D: it is judged
  // against the "@" of the data, not against the h just sent. The low byte is left out of the
  // comparison.
  EXPECT_EQ(wire.substr(wire.size() - 5, 4), "\x18h\x18M");
}

// A valid header of each form as a receiver would send it.
std::string binary16(std::uint8_t type, std::uint32_t p) {
  std::string body{static_cast<char>(type), static_cast<char>(p), static_cast<char>(p >> 8),
                   static_cast<char>(p >> 16), static_cast<char>(p >> 24)};
  const std::uint16_t crc = zmodem_test::crc16Of(body);
  body += static_cast<char>(crc >> 8);
  body += static_cast<char>(crc & 0xFF);
  std::string out =
      "*\x18"
      "A";
  for (char c : body) {
    // The 0x18 in position 0x00180A0B thus goes out as 0x18 0x58, a pair that a cut can split.
    if (c == 0x18 || c == 0x11 || c == 0x13) {
      out += '\x18';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

std::string hex(std::uint8_t type, std::uint32_t p) {
  const std::string body{static_cast<char>(type), static_cast<char>(p), static_cast<char>(p >> 8),
                         static_cast<char>(p >> 16), static_cast<char>(p >> 24)};
  const std::uint16_t crc = zmodem_test::crc16Of(body);
  char text[32];
  std::snprintf(text, sizeof text,
                "**\x18"
                "B%02x%02x%02x%02x%02x%04x\r\x8a\x11",
                type, p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24, crc);
  return text;
}

TEST_F(Framing, HeaderSplitAtEveryByteCompletesAsIfWhole) {
  // 0x18 in the data makes the binary form hold a ZDLE pair to split.
  for (const std::string& whole : {hex(kZrpos, 0x00180A0B), binary16(kZrpos, 0x00180A0B)}) {
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
      // The pass before may leave the trailing CR, 0x8A and XON unread, so state and input are
      // both cleared.
      z->readerState = ReaderState::kHunting;
      serial::portFlushInput(port.port());
      const std::uint16_t first = read(whole.substr(0, cut));
      const std::uint16_t second = read(whole.substr(cut));
      // A cut inside the hex form's trailer lets the first read complete, and the second then
      // finds no header; rxType and rxHeader must survive it.
      const bool complete = first == kHeaderComplete || second == kHeaderComplete;
      EXPECT_TRUE(complete) << "cut " << cut;
      EXPECT_EQ(z->rxType, kZrpos);
      EXPECT_EQ(fromHeader(z->rxHeader), 0x00180A0Bu) << "cut " << cut;
    }
  }
}

TEST_F(Framing, PreambleSkipsFlowControlAndTakesZpadWithBitSeven) {
  const std::string h = hex(kZack, 7);
  // h.substr(3) begins at the format letter, so the pads and ZDLE are supplied here with XON and
  // XOFF strewn between them. Below, 0xAA is "*" with bit 7 set.
  EXPECT_EQ(read("\x11*\x13*\x11\x18\x13" + h.substr(3)), kHeaderComplete);
  z->readerState = ReaderState::kHunting;
  EXPECT_EQ(read("\xaa\x18" + h.substr(3)), kHeaderComplete);
  EXPECT_EQ(z->rxType, kZack);
}

TEST_F(Framing, BadCrcsAreReportedCountedAndForgotten) {
  std::string upper = hex(kZrpos, 0xABCDEF);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper[3] = 'B';
  // Capital hex digits are refused with the same status as a damaged CRC.
  EXPECT_EQ(read(upper), 19915);
  EXPECT_EQ(z->transfer->errorTotal, 1);
  EXPECT_EQ(z->readerState, ReaderState::kHunting);
  std::string damaged = binary16(kZack, 1);
  // Index 4 is the low data byte; it turns from 1 to 0 and the CRC no longer fits.
  damaged[4] ^= 1;
  EXPECT_EQ(read(damaged), 19915);
  EXPECT_EQ(z->transfer->errorTotal, 2);
  // The next good header is found.
  EXPECT_EQ(read(hex(kZack, 2)), kHeaderComplete);
}

// Four never cancel; a receiver's cancel (eight or more) always does.
TEST_F(Framing, RunsOfCansCancelInEveryReader) {
  struct Case {
    const char* name;
    std::string prefix;
  };
  for (const Case& c : {Case{"preamble", ""},
                        Case{"hex body",
                             "**\x18"
                             "B0"},
                        Case{"binary body",
                             "*\x18"
                             "A\x01"}}) {
    z->readerState = ReaderState::kHunting;
    z->canCount = 0;
    serial::portFlushInput(port.port());
    // The run of eight is split over two reads, so the count must last between them. A ZDLE in the
    // prefix does not add to it, as other bytes follow.
    EXPECT_EQ(read(c.prefix + "\x18\x18\x18\x18"), kNoHeaderYet) << c.name;
    EXPECT_EQ(read("\x18\x18\x18\x18"), kCancelled) << c.name;
  }
}

TEST_F(Framing, SubpacketEndWhereAHeaderByteBelongsIsReported) {
  EXPECT_EQ(read("*\x18"
                 "A\x18h"),
            kSubpacketEndE);
  z->readerState = ReaderState::kHunting;
  EXPECT_EQ(read("*\x18"
                 "C\x18k"),
            kSubpacketEndW);
}

}  // namespace
