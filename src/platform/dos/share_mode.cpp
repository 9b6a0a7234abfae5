/*
 * Splits an open mode byte into access and sharing, expresses these as sets of used and denied
 * accesses, and compares two opens through those sets. decodeOpenMode comes first, since the other
 * functions expect a mode with defined values.
 */
#include "platform/dos/share_mode.h"

namespace platform::dos {
namespace {

constexpr std::uint8_t kAccessMask = 0x07;
constexpr std::uint8_t kSharingMask = 0x70;
constexpr int kSharingShift = 4;

}  // namespace

Result<OpenMode> decodeOpenMode(std::uint8_t modeByte) {
  Result<OpenMode> result;
  const std::uint8_t access = modeByte & kAccessMask;
  const auto sharing = static_cast<std::uint8_t>((modeByte & kSharingMask) >> kSharingShift);
  // Both fields can hold values past their last enumerator, so they are checked before the casts:
  // 0x42 gives access 2 and sharing 4 and passes, while 0x53 gives 3 and 5 and fails.
  if (access > static_cast<std::uint8_t>(Access::kReadWrite) ||
      sharing > static_cast<std::uint8_t>(Sharing::kDenyNone)) {
    result.error = kInvalidAccessCode;
    return result;
  }
  result.value.access = static_cast<Access>(access);
  result.value.sharing = static_cast<Sharing>(sharing);
  return result;
}

AccessSet accessesUsed(const OpenMode& mode) {
  return {.read = mode.access != Access::kWrite, .write = mode.access != Access::kRead};
}

AccessSet accessesDenied(const OpenMode& mode) {
  switch (mode.sharing) {
    case Sharing::kDenyAll:
      return {.read = true, .write = true};
    case Sharing::kDenyWrite:
      return {.read = false, .write = true};
    case Sharing::kDenyRead:
      return {.read = true, .write = false};
    case Sharing::kCompatibility:
    case Sharing::kDenyNone:
      break;
  }
  return {};
}

// Each side's uses are checked against the other's denials, so swapping the arguments gives the
// same answer.
bool sharingCompatible(const OpenMode& held, const OpenMode& wanted) {
  const auto clash = [](AccessSet used, AccessSet denied) {
    return (used.read && denied.read) || (used.write && denied.write);
  };
  return !clash(accessesUsed(wanted), accessesDenied(held)) &&
         !clash(accessesUsed(held), accessesDenied(wanted));
}

}  // namespace platform::dos
