#pragma once
// File existence and the DOS sharing mode of later opens.

#include <cstdint>
#include <string_view>

#include "platform/dos/files.h"

namespace door::files {

// The name (cut to 79 characters, or at a zero byte) matches a file:
// find first with read-only, hidden, system, volume and archive entries,
// not directories. An invalid name is simply not found.
bool fileExists(std::string_view name);

enum class OthersRead : bool { kDeny, kAllow };
enum class OthersWrite : bool { kDeny, kAllow };

// Read/write access with the sharing that lets others do what is allowed:
// 0x42 deny none, 0x22 deny write, 0x32 deny read, 0x12 deny both.
constexpr std::uint8_t shareModeByte(OthersRead read, OthersWrite write) {
  using namespace platform::dos;
  std::uint8_t sharing = kShareDenyAll;
  if (read == OthersRead::kAllow && write == OthersWrite::kAllow) {
    sharing = kShareDenyNone;
  } else if (read == OthersRead::kAllow) {
    sharing = kShareDenyWrite;
  } else if (write == OthersWrite::kAllow) {
    sharing = kShareDenyRead;
  }
  return static_cast<std::uint8_t>(sharing | kAccessReadWrite);
}

// Makes shareModeByte the default open mode (record files use it; the
// shared text files take their sharing from it).
void setShareMode(OthersRead read, OthersWrite write);

}  // namespace door::files
