#pragma once
// The open mode byte decoded, and the sharing rule between two opens of
// one file.
//
// An open is a set of accesses it uses (read, write) and a set it denies to
// every other open. Two opens of a file may coexist when neither uses an
// access the other denies; this holds between processes and between
// handles of one process alike.
//
// Compatibility mode (sharing bits 0) denies nothing here, the same as
// deny-none: all opens of this program go through this layer, so the
// exclusive-per-process reading that DOS gives compatibility mode would
// only refuse the multi-node sharing the door relies on (record files open
// in mode 2 until the runtime chooses a sharing mode).

#include <cstdint>

#include "platform/dos/errors.h"

namespace platform::dos {

enum class Access : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

enum class Sharing : std::uint8_t {
  kCompatibility = 0,
  kDenyAll = 1,
  kDenyWrite = 2,
  kDenyRead = 3,
  kDenyNone = 4,
};

struct OpenMode {
  Access access = Access::kReadWrite;
  Sharing sharing = Sharing::kCompatibility;
  bool operator==(const OpenMode&) const = default;
};

// Bits 0..2 access, bits 4..6 sharing; bit 3 is reserved and bit 7 (not
// inherited by child processes) has no meaning here; both are ignored.
// kInvalidAccessCode for an access or sharing value DOS does not define.
Result<OpenMode> decodeOpenMode(std::uint8_t modeByte);

// A set of accesses.
struct AccessSet {
  bool read = false;
  bool write = false;
};
AccessSet accessesUsed(const OpenMode& mode);
AccessSet accessesDenied(const OpenMode& mode);

// True when an open with mode wanted may be made while one with mode held
// is open (the rule is symmetric).
bool sharingCompatible(const OpenMode& held, const OpenMode& wanted);

}  // namespace platform::dos
