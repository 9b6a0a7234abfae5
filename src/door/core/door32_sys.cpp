/*
 * Reads DOOR32.SYS in two steps: parseDoor32Sys turns the bytes into a checked Door32Sys, and
 * fillDropRecord turns that into the door's own record. The parser first requires all the lines,
 * then reads the numbers, and tests for errors once before it uses any of them. A failure returns
 * an empty drop with an error text, so a caller must test drop before filling a record from it.
 */
#include "door/core/door32_sys.h"

#include <array>
#include <limits>

#include "door/core/drop_text.h"

namespace door::core {
namespace {

constexpr DropField kCommType{1, "comm type"};
constexpr DropField kHandle{2, "comm or socket handle"};
constexpr DropField kBaud{3, "baud rate"};
constexpr DropField kBoardName{4, "board software"};
constexpr DropField kUserRecord{5, "user record number"};
constexpr DropField kRealName{6, "real name"};
constexpr DropField kAlias{7, "alias"};
constexpr DropField kSecurity{8, "security level"};
constexpr DropField kMinutes{9, "minutes left"};
constexpr DropField kEmulation{10, "emulation"};
constexpr DropField kNode{11, "node number"};

// The handle's line must be present too, even though its value may be unusable.
constexpr std::array kFields{kCommType, kHandle,   kBaud,    kBoardName, kUserRecord, kRealName,
                             kAlias,    kSecurity, kMinutes, kEmulation, kNode};

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMaxEmulation = 4;
constexpr std::int64_t kMaxNode = 65535;
constexpr std::uint8_t kCallerComPort = 1;

}  // namespace

Door32SysResult parseDoor32Sys(std::span<const std::uint8_t> bytes, std::string_view fileName) {
  DropLines lines(fileName, bytes);
  if (!lines.require(kFields)) return {std::nullopt, lines.error()};
  Door32Sys d;
  // The range matches the values of CommType, so the cast below gives a named one.
  const auto comm = lines.number(kCommType, 0, 2);
  // A handle is needed only when the sysop gave COM1 no line: a board
  // that cannot hand its socket over writes -1 there.
  const auto handle = parseBoundedNumber(lines.text(kHandle), 0, kInt32Max);
  const auto baud = lines.number(kBaud, 0, kInt32Max);
  const auto record = lines.number(kUserRecord, 0, kInt32Max);
  const auto security = lines.number(kSecurity, 0, 65535);
  const auto minutes = lines.number(kMinutes, 0, std::numeric_limits<std::int16_t>::max());
  const auto emulation = lines.number(kEmulation, 0, kMaxEmulation);
  const auto node = lines.number(kNode, 0, kMaxNode);
  // This one test guards every dereference below except the handle's, which is parsed apart from
  // lines: -1 there leaves the handle empty and the parse goes on.
  if (!lines.ok()) return {std::nullopt, lines.error()};
  d.commType = static_cast<Door32Sys::CommType>(*comm);
  if (handle) d.handle = static_cast<int>(*handle);
  d.handleText = std::string(lines.text(kHandle));
  d.baudRate = static_cast<std::int32_t>(*baud);
  d.boardName = lines.text(kBoardName);
  d.userRecord = static_cast<std::int32_t>(*record);
  d.realName = lines.text(kRealName);
  d.alias = lines.text(kAlias);
  d.securityLevel = static_cast<std::uint16_t>(*security);
  d.minutesLeft = static_cast<std::int16_t>(*minutes);
  d.emulation = static_cast<std::uint8_t>(*emulation);
  d.node = static_cast<std::uint32_t>(*node);
  // Either name is enough, because fillDropRecord puts the real name in place of a missing alias.
  if (d.realName.empty() && d.alias.empty()) {
    return {std::nullopt, std::string(fileName) + ": lines 6 and 7 give no name for the caller"};
  }
  return {d, {}};
}

void fillDropRecord(const Door32Sys& d, session::DropRecord& record) {
  // Clears what an earlier load left, since this format sets only some of the fields.
  record = session::DropRecord{};
  record.setUserName(d.alias.empty() ? d.realName.view() : d.alias.view());
  record.setUserSecondName(d.realName.view());
  record.setAccessLevel(d.securityLevel);
  record.setMinutesLeft(d.minutesLeft);
  record.setBaudRate(d.baudRate);
  // The format has a single rate, so it serves as the locked rate as well.
  record.setLockRate(d.baudRate);
  // Every emulation but 0 counts as ANSI, so 2, 3 and 4 turn it on too.
  record.setAnsiFlag(d.emulation != 0);
  const bool local = d.commType == Door32Sys::CommType::kLocal;
  record.setLocalFlag(local);
  record.setComPort(local ? 0 : kCallerComPort);
  // The file gives no page length, so 25 is assumed.
  record.setScreenLines(25);
}

}  // namespace door::core
