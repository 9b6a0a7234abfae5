#pragma once
// DOS error numbers and the run-time error numbers of file operations.

#include <cstdint>

namespace platform::dos {

using ErrorCode = std::uint16_t;

inline constexpr ErrorCode kOk = 0;
inline constexpr ErrorCode kInvalidFunction = 1;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kTooManyOpenFiles = 4;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
inline constexpr ErrorCode kInsufficientMemory = 8;
inline constexpr ErrorCode kInvalidAccessCode = 12;
inline constexpr ErrorCode kInvalidDrive = 15;
inline constexpr ErrorCode kNotSameDevice = 17;
inline constexpr ErrorCode kNoMoreFiles = 18;
inline constexpr ErrorCode kGeneralFailure = 31;
inline constexpr ErrorCode kSharingViolation = 32;
inline constexpr ErrorCode kLockViolation = 33;
inline constexpr ErrorCode kDiskFull = 39;
inline constexpr ErrorCode kFileExists = 80;
// Run-time errors of record and text files.
inline constexpr ErrorCode kDiskReadError = 100;   // read past the end of a record file
inline constexpr ErrorCode kDiskWriteError = 101;  // write failed (disk full)
inline constexpr ErrorCode kFileNotAssigned = 102;
inline constexpr ErrorCode kFileNotOpen = 103;
inline constexpr ErrorCode kFileNotOpenForInput = 104;
inline constexpr ErrorCode kFileNotOpenForOutput = 105;

// A value or the DOS error that prevented it.
template <typename T>
struct Result {
  T value{};
  ErrorCode error = kOk;
  bool ok() const { return error == kOk; }
};

// DOS error for a host errno value (kGeneralFailure for one without a
// closer DOS meaning).
ErrorCode fromErrno(int hostErrno);

}  // namespace platform::dos
