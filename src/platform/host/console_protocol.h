#pragma once
// The wire between a door and the sysop's console program on its console
// socket (docs/console.md). Every message is a frame: one type byte, the
// payload's length as two bytes (little-endian), the payload. Both ends
// read with FrameReader, which refuses a length above what the reading
// side accepts, so a peer can make neither end hold more than one frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host::console_wire {

// Version 2 added the Window frame. A console reads a version-1 door too
// (it then has no window, and takes every row as the door's).
inline constexpr std::uint8_t kVersion = 2;
inline constexpr std::uint8_t kFirstVersion = 1;
inline constexpr std::string_view kMagic = "KVCS";

enum class FrameType : std::uint8_t {
  kHello = 0x01,    // both ways first: the magic and the version byte
  kRefused = 0x02,  // door: why it will not serve this console (text), then it closes
  kScreen = 0x10,   // door: the whole screen
  kRow = 0x11,      // door: one row that changed
  kCursor = 0x12,   // door: the cursor moved or was hidden or shown
  kBye = 0x13,      // door: it is ending, with its exit code
  kBell = 0x14,     // door: the console's bell rang (no payload)
  kWindow = 0x15,   // door (version 2): the console window's corners
  kKey = 0x20,      // console: one key for the door's keyboard
};

inline constexpr std::size_t kHeaderBytes = 3;
inline constexpr int kColumns = 80;
inline constexpr int kMaxRows = 50;
inline constexpr std::size_t kRowBytes = kColumns * 2;  // character, attribute
inline constexpr std::uint8_t kCursorHidden = 0x01;

// Payload sizes.
inline constexpr std::size_t kHelloBytes = 5;
inline constexpr std::size_t kCursorBytes = 3;                // row, column, flags
inline constexpr std::size_t kScreenHeaderBytes = 4;          // rows, cursor row, column, flags
inline constexpr std::size_t kRowFrameBytes = 1 + kRowBytes;  // row, cells
inline constexpr std::size_t kByeBytes = 1;
inline constexpr std::size_t kWindowBytes = 4;  // left, top, right, bottom, 0-based, inclusive
inline constexpr std::size_t kKeyBytes = 3;     // character, scan code, Shift byte
inline constexpr std::size_t kMaxRefusedBytes = 255;
// The largest frame each side takes.
inline constexpr std::size_t kMaxDoorPayload = kScreenHeaderBytes + kMaxRows * kRowBytes;
inline constexpr std::size_t kMaxConsolePayload = kHelloBytes;

struct Frame {
  FrameType type = FrameType::kHello;
  std::vector<std::uint8_t> payload;
};

// Appends one frame to out.
void appendFrame(std::string& out, FrameType type, std::span<const std::uint8_t> payload);
void appendFrame(std::string& out, FrameType type, std::string_view payload);

// The Hello payload of a version (this one unless told).
std::string helloPayload(std::uint8_t version = kVersion);
// True when the payload is a Hello of this version.
bool isOurHello(std::span<const std::uint8_t> payload);
// The version a Hello names, or 0 when the payload is no Hello.
std::uint8_t helloVersion(std::span<const std::uint8_t> payload);

// A resumable reader of frames: bytes may come in any pieces. A length
// above maxPayload, or a type byte that names no frame, puts it in error
// for good; the owner then drops the peer.
class FrameReader {
 public:
  explicit FrameReader(std::size_t maxPayload) : maxPayload_(maxPayload) {}

  void feed(std::span<const std::uint8_t> bytes);
  bool failed() const { return failed_; }
  // The frames read so far, oldest first; taking them empties the list.
  std::vector<Frame> takeFrames();

 private:
  std::size_t maxPayload_;
  std::uint8_t header_[kHeaderBytes] = {};
  std::size_t headerHave_ = 0;
  std::size_t payloadWanted_ = 0;
  Frame current_;
  std::vector<Frame> frames_;
  bool failed_ = false;
};

}  // namespace platform::host::console_wire
