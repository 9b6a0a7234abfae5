/*
 * Cuts a stream of well-formed frames at each possible point, then feeds a reader hand-written bad
 * headers, and checks which frames come out. The raw strings show the layout: a type byte, a
 * two-byte length with its low byte first, then the payload. Feeding, taking frames and asking
 * failed() are separate steps, so a bad header shows up as a flag and an empty list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/console_protocol.h"

namespace platform::host::console_wire {
namespace {

// The span owns nothing. A temporary string passed here lives only to the end of the calling
// expression, so feed() cannot keep the span for later.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string streamOfThreeFrames() {
  std::string out;
  appendFrame(out, FrameType::kHello, helloPayload());
  appendFrame(out, FrameType::kBye, std::string_view("\x63", 1));
  appendFrame(out, FrameType::kRefused, std::string_view());  // empty payload
  return out;
}

TEST(ConsoleFrames, EverySplitReadsTheSameFrames) {
  const std::string stream = streamOfThreeFrames();
  // Both ends count: split 0 and split size() each feed one empty piece, and the cuts between fall
  // inside headers as well as payloads.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE(split);
    FrameReader reader(kMaxDoorPayload);
    reader.feed(bytesOf(stream.substr(0, split)));
    reader.feed(bytesOf(stream.substr(split)));
    const std::vector<Frame> frames = reader.takeFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].type, FrameType::kHello);
    EXPECT_TRUE(isOurHello(frames[0].payload));
    EXPECT_EQ(frames[1].type, FrameType::kBye);
    EXPECT_EQ(frames[1].payload, std::vector<std::uint8_t>{0x63});
    EXPECT_EQ(frames[2].type, FrameType::kRefused);
    EXPECT_TRUE(frames[2].payload.empty());
    EXPECT_FALSE(reader.failed());
  }
}

TEST(ConsoleFrames, ReaderRefusesWhatItCannotTake) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      // One byte over the console's largest frame: no buffer grows for it.
      {"too long", std::string("\x20\x06\x00", 3)},
      {"the largest length there is", std::string("\x20\xff\xff", 3)},
      {"no such type", std::string("\x7f\x00\x00", 3)},
      {"type zero", std::string("\x00\x00\x00", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameReader reader(kMaxConsolePayload);
    // The six bytes added form a valid frame, 0x20 with length 3 and "xyz". They would also fill
    // the six-byte payload the first case announces, so a reader without the limit would return a
    // frame there.
    reader.feed(bytesOf(c.bytes + std::string("\x20\x03\x00xyz", 6)));
    EXPECT_TRUE(reader.failed());
    EXPECT_TRUE(reader.takeFrames().empty());  // nothing after the fault is read
  }
  FrameReader fits(kMaxConsolePayload);
  fits.feed(bytesOf(std::string("\x01\x05\x00KVCS\x01", 8)));
  EXPECT_FALSE(fits.failed());
  EXPECT_EQ(fits.takeFrames().size(), 1u);
}

TEST(ConsoleFrames, HelloOfAnotherVersionOrMagicIsNotOurs) {
  const std::string ours = helloPayload();
  EXPECT_TRUE(isOurHello(bytesOf(ours)));
  std::string otherVersion = ours;
  // The version is the last of the five hello bytes, after the four of the magic.
  otherVersion.back() = static_cast<char>(kVersion + 1);
  EXPECT_FALSE(isOurHello(bytesOf(otherVersion)));
  EXPECT_FALSE(isOurHello(bytesOf("KVCX\x01")));
  EXPECT_FALSE(isOurHello(bytesOf(ours.substr(0, 4))));
  EXPECT_FALSE(isOurHello(bytesOf(ours + "x")));
  // The version an older or newer peer names, for the console to answer.
  EXPECT_EQ(helloVersion(bytesOf(helloPayload(1))), 1);
  // A wrong version is still reported as long as magic and length fit; otherwise the answer is 0.
  EXPECT_EQ(helloVersion(bytesOf(otherVersion)), kVersion + 1);
  EXPECT_EQ(helloVersion(bytesOf("KVCX\x01")), 0);
  EXPECT_EQ(helloVersion(bytesOf(ours + "x")), 0);
}

}  // namespace
}  // namespace platform::host::console_wire
