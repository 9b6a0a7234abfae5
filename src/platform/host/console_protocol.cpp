/*
 * Builds and parses the console's frames. The appendFrame overloads add a header and payload to an
 * output string, and the hello functions build and check the greeting. FrameReader::feed keeps its
 * progress in members between calls, first filling the header, then the payload, and queues each
 * finished frame until takeFrames collects it.
 */
#include "platform/host/console_protocol.h"

#include <algorithm>

namespace platform::host::console_wire {
namespace {

// The enum has a fixed underlying type, so casting an unlisted byte is well defined and simply
// falls through to false.
bool knownType(std::uint8_t type) {
  switch (static_cast<FrameType>(type)) {
    case FrameType::kHello:
    case FrameType::kRefused:
    case FrameType::kScreen:
    case FrameType::kRow:
    case FrameType::kCursor:
    case FrameType::kBye:
    case FrameType::kBell:
    case FrameType::kWindow:
    case FrameType::kKey:
      return true;
  }
  return false;
}

}  // namespace

void appendFrame(std::string& out, FrameType type, std::span<const std::uint8_t> payload) {
  // A payload above 65535 bytes is cut, so the two-byte length always matches what is appended.
  const std::size_t length = payload.size() > 0xFFFF ? 0xFFFF : payload.size();
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(length & 0xFF));
  out.push_back(static_cast<char>(length >> 8));
  out.append(reinterpret_cast<const char*>(payload.data()), length);
}

void appendFrame(std::string& out, FrameType type, std::string_view payload) {
  appendFrame(out, type,
              std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                            payload.size()));
}

std::string helloPayload(std::uint8_t version) {
  std::string payload(kMagic);
  payload.push_back(static_cast<char>(version));
  return payload;
}

std::uint8_t helloVersion(std::span<const std::uint8_t> payload) {
  // The size test comes first, which keeps both the comparison and the version index inside the
  // payload.
  if (payload.size() != kHelloBytes ||
      !std::equal(kMagic.begin(), kMagic.end(), payload.begin(),
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    return 0;
  }
  return payload[kMagic.size()];
}

bool isOurHello(std::span<const std::uint8_t> payload) {
  return helloVersion(payload) == kVersion;
}

void FrameReader::feed(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && !failed_) {
    if (headerHave_ < kHeaderBytes) {
      header_[headerHave_++] = bytes[i++];
      if (headerHave_ < kHeaderBytes) continue;
      // Low byte first: 0x44 then 0x1F gives 0x1F44, or 8004. The limit is checked before the
      // reserve, so a refused length allocates nothing.
      payloadWanted_ = static_cast<std::size_t>(header_[1] | header_[2] << 8);
      if (!knownType(header_[0]) || payloadWanted_ > maxPayload_) {
        failed_ = true;
        return;
      }
      current_.type = static_cast<FrameType>(header_[0]);
      current_.payload.clear();
      current_.payload.reserve(payloadWanted_);
    } else {
      // Takes no more than this frame still lacks, leaving any following bytes for the next
      // header.
      const std::size_t take = std::min(bytes.size() - i, payloadWanted_ - current_.payload.size());
      current_.payload.insert(current_.payload.end(),
                              bytes.begin() + static_cast<std::ptrdiff_t>(i),
                              bytes.begin() + static_cast<std::ptrdiff_t>(i + take));
      i += take;
    }
    // Runs after the header step too, so a frame with an empty payload completes on its third byte
    // without waiting for more input.
    if (headerHave_ == kHeaderBytes && current_.payload.size() == payloadWanted_) {
      frames_.push_back(std::move(current_));
      current_ = Frame{};
      headerHave_ = 0;
    }
  }
}

std::vector<Frame> FrameReader::takeFrames() {
  std::vector<Frame> frames;
  frames.swap(frames_);
  return frames;
}

}  // namespace platform::host::console_wire
