/*
 * Reads DOOR.SYS into a checked DoorSys, copies that into the door's record, and at the end
 * rewrites the few lines the door may change. Parsing collects its errors in one DropLines and
 * tests them once before it uses a value. updateDoorSys does not work from the parsed form: it
 * walks the raw bytes again, so that fields the door does not know come through as they were. Both
 * ways use the line numbers in the DropField constants, which must therefore match the file's
 * layout.
 */
#include "door/core/door_sys.h"

#include <array>
#include <limits>

#include "door/core/drop_text.h"

namespace door::core {
namespace {

constexpr DropField kComPort{1, "COM port"};
constexpr DropField kBaud{2, "baud rate"};
constexpr DropField kNode{4, "node number"};
constexpr DropField kLockRate{5, "locked rate"};
constexpr DropField kUserName{10, "user's name"};
constexpr DropField kLocation{11, "location"};
constexpr DropField kSecurity{15, "security level"};
constexpr DropField kTimesOn{16, "times on"};
constexpr DropField kSecondsLeft{18, "seconds left"};
constexpr DropField kMinutesLeft{19, "minutes left"};
constexpr DropField kGraphics{20, "graphics mode"};
constexpr DropField kPageLength{21, "page length"};
constexpr DropField kAlias{36, "alias"};

// The alias is left out because it is optional; a file of 21 lines passes.
constexpr std::array kRequired{kComPort,     kBaud,        kNode,     kLockRate,
                               kUserName,    kLocation,    kSecurity, kTimesOn,
                               kSecondsLeft, kMinutesLeft, kGraphics, kPageLength};

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMaxMinutes = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kMaxNode = 65535;
constexpr int kMaxComPort = 8;
// The order matters: the parser takes index 0 as ANSI and the other two as none.
constexpr std::array<std::string_view, 3> kGraphicsWords{"GR", "NG", "7E"};

// "COM0:".."COM8:", the colon optional.
std::optional<std::uint8_t> comPortNumber(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Trailing spaces went first, so "COM1:  " is cut to "COM1" here.
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  // Exactly one digit is allowed: "COM10:" still has five characters and is refused.
  if (text.size() != 4) return std::nullopt;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (upper(text[0]) != 'C' || upper(text[1]) != 'O' || upper(text[2]) != 'M') return std::nullopt;
  if (text[3] < '0' || text[3] > '0' + kMaxComPort) return std::nullopt;
  return static_cast<std::uint8_t>(text[3] - '0');
}

}  // namespace

DoorSysResult parseDoorSys(std::span<const std::uint8_t> bytes, std::string_view fileName) {
  DropLines lines(fileName, bytes);
  if (!lines.require(kRequired)) return {std::nullopt, lines.error()};
  DoorSys d;
  const auto com = comPortNumber(lines.text(kComPort.line));
  // Recorded in lines like the other errors, so that the test of lines.ok() below also covers com.
  if (!com) lines.fail(kComPort, "is not COM0: to COM8:");
  const auto baud = lines.number(kBaud, 0, kInt32Max);
  const auto node = lines.number(kNode, 0, kMaxNode);
  const auto lock = lines.number(kLockRate, 0, kInt32Max);
  const auto security = lines.number(kSecurity, 0, 65535);
  const auto timesOn = lines.number(kTimesOn, 0, 65535);
  lines.number(kSecondsLeft, 0, kInt32Max);
  const auto minutes = lines.number(kMinutesLeft, 0, kMaxMinutes);
  const auto graphics = lines.word(kGraphics, kGraphicsWords);
  const auto pageLength = lines.number(kPageLength, 0, 65535);
  // Nothing above is dereferenced until this test has passed.
  if (!lines.ok()) return {std::nullopt, lines.error()};
  d.comPort = *com;
  d.baudRate = static_cast<std::int32_t>(*baud);
  d.node = static_cast<std::uint32_t>(*node);
  d.lockRate = static_cast<std::int32_t>(*lock);
  d.userName = lines.text(kUserName);
  d.location = lines.text(kLocation);
  d.securityLevel = static_cast<std::uint16_t>(*security);
  d.timesOn = static_cast<std::uint16_t>(*timesOn);
  d.minutesLeft = static_cast<std::int16_t>(*minutes);
  d.ansi = *graphics == 0;
  d.pageLength = static_cast<std::uint16_t>(*pageLength);
  if (lines.count() >= static_cast<std::size_t>(kAlias.line)) d.alias = lines.text(kAlias);
  if (d.userName.empty() && d.alias.empty()) {
    return {std::nullopt, std::string(fileName) + ": line 10 gives no name for the caller"};
  }
  return {d, {}};
}

void fillDropRecord(const DoorSys& d, session::DropRecord& record) {
  // Starts from an empty record, so that fields DOOR.SYS does not supply hold nothing from an
  // earlier caller.
  record = session::DropRecord{};
  record.setUserName(d.alias.empty() ? d.userName.view() : d.alias.view());
  record.setUserSecondName(d.userName.view());
  record.setUserComment(d.location.view());
  record.setAccessLevel(d.securityLevel);
  record.setCallCount(d.timesOn);
  record.setMinutesLeft(d.minutesLeft);
  record.setBaudRate(d.baudRate);
  record.setLockRate(d.lockRate);
  record.setAnsiFlag(d.ansi);
  // Port 0 is how the file marks a local call, so the flag and the port come from the same number
  // and cannot disagree.
  record.setLocalFlag(d.comPort == 0);
  record.setComPort(d.comPort);
  record.setScreenLines(d.pageLength);
}

std::vector<std::uint8_t> updateDoorSys(std::span<const std::uint8_t> bytes,
                                        std::int16_t minutesLeft,
                                        std::optional<std::uint16_t> securityLevel) {
  const int minutes = minutesLeft < 0 ? 0 : minutesLeft;
  const auto replacement = [&](int line) -> std::optional<std::string> {
    if (line == kSecondsLeft.line) return std::to_string(minutes * 60);
    if (line == kMinutesLeft.line) return std::to_string(minutes);
    if (line == kSecurity.line && securityLevel) return std::to_string(*securityLevel);
    return std::nullopt;
  };
  std::vector<std::uint8_t> out;
  // Only a first guess at the growth; the vector still extends itself if the new numbers need
  // more.
  out.reserve(bytes.size() + 8);
  int line = 1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != 0x1A) {
      ++end;
    }
    if (const auto text = replacement(line)) {
      out.insert(out.end(), text->begin(), text->end());
    } else {
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // The last line had no line end, and none is added.
    if (end >= bytes.size()) break;
    if (bytes[end] == 0x1A) {  // the end of the text: the rest stays as it was
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
      break;
    }
    std::size_t next = end + 1;
    // CR LF is one line end. Counted as two it would put every later field at twice its number,
    // and the wrong lines would be replaced. A lone CR or LF also ends a line.
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end),
               bytes.begin() + static_cast<std::ptrdiff_t>(next));
    // After a final line end this equals the size and the loop stops, so no extra line is made.
    at = next;
    ++line;
  }
  return out;
}

}  // namespace door::core
