#pragma once
// DOS file services (INT 21h handle functions) on the host file system.
//
// Names: "\" and "/" both separate; "C:" maps to the host directory in the
// setting DOOR_DRIVE_C (a drive without one gives path not found); a name
// without a drive is a host path, relative or absolute. Every component is
// matched case-insensitively (an exact-case match wins); a created file that
// does not exist yet takes the name as given.
//
// Sharing: the open mode's sharing bits are enforced between every open
// of a file by this program, in any process (share_mode.h gives the rule).
// Deleting or renaming a file does not look at who holds it open.
//
// Failures: each also notes its file and the host's reason for the
// run-time error's report (failure_note.h).
//
// Handles: kInvalidHandle for a handle that is not open, kAccessDenied for
// a read or write the handle's access does not allow, kTooManyOpenFiles
// when the table is full. Only ordinary files open; a directory, device or
// pipe gives kAccessDenied.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/errors.h"

namespace platform::dos {

using Handle = std::uint16_t;
inline constexpr Handle kNoHandle = 0xFFFF;

// Open mode byte: access in bits 0..2, sharing in bits 4..6.
inline constexpr std::uint8_t kAccessRead = 0x00;
inline constexpr std::uint8_t kAccessWrite = 0x01;
inline constexpr std::uint8_t kAccessReadWrite = 0x02;
inline constexpr std::uint8_t kShareCompatibility = 0x00;
inline constexpr std::uint8_t kShareDenyAll = 0x10;
inline constexpr std::uint8_t kShareDenyWrite = 0x20;
inline constexpr std::uint8_t kShareDenyRead = 0x30;
inline constexpr std::uint8_t kShareDenyNone = 0x40;

// File attributes.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

enum class SeekOrigin : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

// The host path a DOS name stands for, resolved case-insensitively
// component by component; nothing when a directory on the way is missing
// (error in *error: path not found, or file not found for the last part).
std::optional<std::string> resolvePath(std::string_view dosName, ErrorCode* error = nullptr);

Result<Handle> open(std::string_view dosName, std::uint8_t openMode);  // 3Dh
// A waiter's place among the programs that wait for one file (below),
// kept from the first wait until the open succeeded or the waiter gave up,
// and given up when it goes.
class WaitingTurn {
 public:
  WaitingTurn() = default;
  WaitingTurn(const WaitingTurn&) = delete;
  WaitingTurn& operator=(const WaitingTurn&) = delete;
  ~WaitingTurn();

 private:
  friend ErrorCode awaitRelease(std::string_view, std::uint8_t, std::int64_t, WaitingTurn&);
  int descriptor_ = -1;
};
// Waits until the opens that keep an open of the name in openMode out
// (kSharingViolation) may have gone, at most timeoutMs, without looking
// again and again: the host wakes the waiter when the last of them goes.
// Waiters take turns in the order they came: a release wakes the first
// one only, which opens the file while the others sleep on (turn is its
// place, for all its waits for this name). kOk when they went (the open
// may be tried again), kSharingViolation at the time-out, another error
// when the host cannot wait so (a file this program may not write, no
// locks on the file system): the caller then looks again after a pause.
// With the test clock in use it only advances the clock by timeoutMs.
ErrorCode awaitRelease(std::string_view dosName, std::uint8_t openMode, std::int64_t timeoutMs,
                       WaitingTurn& turn);
// 3Ch: creates or truncates, open for reading and writing. A file that
// another open denies writing to is left alone (kSharingViolation). Of the
// attributes only read-only has a meaning on the host.
Result<Handle> create(std::string_view dosName, std::uint8_t attributes);
// 5Bh: creates a file that does not exist yet; kFileExists when it does,
// so two processes creating the same file cannot wipe each other's data.
Result<Handle> createNew(std::string_view dosName, std::uint8_t attributes);
// 5Ah: creates a file of a name no file in the directory has yet ("" is
// the current directory); the DOS name it made (the directory, a
// separator when needed, eight hexadecimal digits) comes back in *name.
Result<Handle> createUnique(std::string_view directory, std::uint8_t attributes, std::string* name);
// Whether createUnique would succeed in the directory ("" the current one),
// leaving nothing behind: kOk, or the error it would give. Where the host
// can, the file it makes has no name, so no directory entry is written and
// removed again.
ErrorCode canCreateIn(std::string_view directory);
ErrorCode close(Handle handle);                                             // 3Eh
Result<std::uint16_t> read(Handle handle, std::span<std::uint8_t> buffer);  // 3Fh
// 40h. A full disk gives a short count, or kDiskFull when nothing could
// be written. A write of no bytes does nothing (DOS would truncate).
Result<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> bytes);
Result<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin);  // 42h
ErrorCode remove(std::string_view dosName);                                         // 41h
// 4300h: the attributes of the file or directory a DOS name stands for, as
// find first gives them (kFileNotFound also for a device, pipe or socket).
Result<std::uint8_t> fileAttributes(std::string_view dosName);
// 56h, also across directories of one drive (kNotSameDevice between
// drives). Unlike DOS it replaces an existing target, atomically: the
// target never goes missing.
ErrorCode rename(std::string_view from, std::string_view to);
// The size; kAccessDenied for a host file beyond 4 GiB.
Result<std::uint32_t> fileSize(Handle handle);
// Flushes the file's data to the disk (68h).
ErrorCode commit(Handle handle);

// Packed DOS date and time of the file's last change (5700h), host local
// time: time = hour << 11 | minute << 5 | second / 2;
// date = (year - 1980) << 9 | month << 5 | day.
struct PackedDateTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
Result<PackedDateTime> fileDateTime(Handle handle);
// Times before 1980 pack as 1 January 1980 00:00, times after 2107 as the
// last moment of 2107.
PackedDateTime packDateTime(int year, int month, int day, int hour, int minute, int second);
// A host time stamp in the host's local time.
PackedDateTime packHostTime(std::int64_t secondsSinceEpoch);

// Test support: close every handle, forget the failure note and the drive
// mappings read from the environment (so they are read again), and put
// the record files' default open mode back to 2.
void resetFiles();

}  // namespace platform::dos
