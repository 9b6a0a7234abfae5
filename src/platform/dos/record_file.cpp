#include "platform/dos/record_file.h"

#include <limits>
#include <string>

#include "platform/dos/failure_note.h"

namespace platform::dos {
namespace {

constexpr std::uint8_t kInitialOpenMode = kAccessReadWrite | kShareCompatibility;
// Everything above the three access bits; rewrite keeps these and puts in its own access.
constexpr std::uint8_t kSharingBits = 0xF8;

std::uint8_t& openModeInForce() {
  static std::uint8_t mode = kInitialOpenMode;
  return mode;
}

}  // namespace

std::uint8_t defaultOpenMode() {
  return openModeInForce();
}
void setDefaultOpenMode(std::uint8_t mode) {
  openModeInForce() = mode;
}

RecordFile::RecordFile(std::string_view dosName, std::size_t recordSize) {
  assign(dosName, recordSize);
}

RecordFile::~RecordFile() {
  if (isOpen()) dos::close(handle_);
}

void RecordFile::assign(std::string_view dosName, std::size_t recordSize) {
  if (isOpen()) close();
  name_ = std::string(dosName);
  // At least 1, since recordCount divides by it.
  recordSize_ = recordSize == 0 ? 1 : recordSize;
}

ErrorCode RecordFile::reset() {
  if (name_.empty()) return kFileNotAssigned;
  // Closed before the new open, so a failed reset leaves the file closed.
  if (isOpen()) close();
  const Result<Handle> opened = dos::open(name_, defaultOpenMode());
  if (!opened.ok()) return opened.error;
  handle_ = opened.value;
  return kOk;
}

ErrorCode RecordFile::rewrite() {
  if (name_.empty()) return kFileNotAssigned;
  if (isOpen()) close();
  const Result<Handle> created = dos::create(name_, 0);
  if (!created.ok()) return created.error;
  dos::close(created.value);
  // Reopened so that the sharing in force applies; written to whatever the
  // default access says, as a new file is there to be written.
  const auto mode =
      static_cast<std::uint8_t>((defaultOpenMode() & kSharingBits) | kAccessReadWrite);
  const Result<Handle> opened = dos::open(name_, mode);
  if (!opened.ok()) return opened.error;
  handle_ = opened.value;
  return kOk;
}

ErrorCode RecordFile::close() {
  if (!isOpen()) return kFileNotOpen;
  const ErrorCode error = dos::close(handle_);
  // Forgotten even when the close failed, so a second close reports kFileNotOpen.
  handle_ = kNoHandle;
  return error;
}

ErrorCode RecordFile::read(std::span<std::uint8_t> record) {
  if (!isOpen()) return kFileNotOpen;
  if (record.size() != recordSize_) return kInvalidFunction;
  const Result<std::uint16_t> got = dos::read(handle_, record);
  if (!got.ok()) return got.error;
  if (got.value != recordSize_) {
    // A partial record at the end is not there for the reader; stay at the
    // last whole record.
    dos::seek(handle_, -static_cast<std::int32_t>(got.value), SeekOrigin::kCurrent);
    noteFailure(kDiskReadError, name_,
                "no whole record of " + std::to_string(recordSize_) + " bytes left to read");
    return kDiskReadError;
  }
  return kOk;
}

ErrorCode RecordFile::write(std::span<const std::uint8_t> record) {
  if (!isOpen()) return kFileNotOpen;
  if (record.size() != recordSize_) return kInvalidFunction;
  const Result<std::uint16_t> put = dos::write(handle_, record);
  // A handle without write access says so; every other failure is a
  // failed write.
  if (put.error == kAccessDenied) return kAccessDenied;
  if (!put.ok() || put.value != recordSize_) {
    const FailureNote& why = lastFailure();
    noteFailure(kDiskWriteError, name_, why.file == name_ ? why.reason : "the disk is full");
    return kDiskWriteError;
  }
  return kOk;
}

ErrorCode RecordFile::seek(std::uint32_t recordIndex) {
  if (!isOpen()) return kFileNotOpen;
  // Multiplied in 64 bits so that the range check sees the true offset. With 100-byte records,
  // index 21474836 passes and 21474837 exceeds the signed 32-bit limit.
  const std::uint64_t position = std::uint64_t{recordIndex} * recordSize_;
  if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return kDiskReadError;
  }
  return dos::seek(handle_, static_cast<std::int32_t>(position), SeekOrigin::kStart).error;
}

Result<std::uint32_t> RecordFile::recordCount() {
  if (!isOpen()) return {.error = kFileNotOpen};
  const Result<std::uint32_t> size = dos::fileSize(handle_);
  if (!size.ok()) return size;
  // Rounds down, so a partial record at the end is not counted: 300 bytes of 128-byte records make
  // 2.
  return {.value = static_cast<std::uint32_t>(size.value / recordSize_)};
}

Result<bool> RecordFile::eof() {
  if (!isOpen()) return {.error = kFileNotOpen};
  const Result<std::uint32_t> size = dos::fileSize(handle_);
  if (!size.ok()) return {.error = size.error};
  // A move by zero reports the position without changing it.
  const Result<std::uint32_t> position = dos::seek(handle_, 0, SeekOrigin::kCurrent);
  if (!position.ok()) return {.error = position.error};
  // True once less than a whole record remains, which agrees with read: at 256 of 300 bytes, 256 +
  // 128 is past the end.
  return {.value = std::uint64_t{position.value} + recordSize_ > size.value};
}

ErrorCode RecordFile::commit() {
  if (!isOpen()) return kFileNotOpen;
  return dos::commit(handle_);
}

}  // namespace platform::dos
