#pragma once
// DOS file services (INT 21h handle functions) on the host file system.
//
// Names: "\" and "/" both separate; "C:" maps to the host directory in the
// setting DOOR_DRIVE_C (a drive without one gives path not found); a name
// without a drive is a host path, relative or absolute. Every component is
// matched case-insensitively (an exact-case match wins); a created file that
// does not exist yet takes the name as given.
//
// Sharing: the open mode's sharing bits are enforced between processes of
// this program as DOS SHARE does.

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

template <typename T>
struct Result {
  T value{};
  ErrorCode error = kOk;
  bool ok() const { return error == kOk; }
};

enum class SeekOrigin : std::uint8_t { Start = 0, Current = 1, End = 2 };

// The host path a DOS name stands for, resolved case-insensitively
// component by component; nothing when a directory on the way is missing
// (error in *error: path not found, or file not found for the last part).
std::optional<std::string> resolvePath(std::string_view dosName, ErrorCode* error = nullptr);

Result<Handle> open(std::string_view dosName, std::uint8_t openMode);       // 3Dh
Result<Handle> create(std::string_view dosName, std::uint8_t attributes);   // 3Ch, truncates
ErrorCode close(Handle handle);                                             // 3Eh
Result<std::uint16_t> read(Handle handle, std::span<std::uint8_t> buffer);  // 3Fh
Result<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> bytes);  // 40h
Result<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin);  // 42h
ErrorCode remove(std::string_view dosName);                                  // 41h
// 56h. Replaces an existing target atomically (the target never goes
// missing).
ErrorCode rename(std::string_view from, std::string_view to);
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
PackedDateTime packDateTime(int year, int month, int day, int hour, int minute, int second);

// Test support: close every handle, forget the drive mappings read from the
// environment so they are read again.
void resetFiles();

}  // namespace platform::dos
