#pragma once
// Files of fixed-size records, opened with the process's default open
// mode. A file whose size is not a whole number of records ends, for a
// reader, after its last whole record.
//
// Results: kOk or a DOS error; kDiskReadError (100) for a read past the
// last whole record, kDiskWriteError (101) for a write that failed or came
// out short, kAccessDenied for a write to a file opened without write
// access, kFileNotOpen (103) for any operation on a closed file,
// kFileNotAssigned for an open without a name, kInvalidFunction for a
// buffer that is not one record long.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"

namespace platform::dos {

// The open mode that record files use (Pascal's FileMode): 2 at start.
std::uint8_t defaultOpenMode();
void setDefaultOpenMode(std::uint8_t mode);

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(std::string_view dosName, std::size_t recordSize);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Binds the name and the record size (0 counts as 1); closes the file
  // first when it is open.
  void assign(std::string_view dosName, std::size_t recordSize);

  // Opens an existing file with the default open mode (Reset); an open
  // file is closed first.
  ErrorCode reset();
  // Creates or truncates the file, then opens it for reading and writing
  // with the default mode's sharing, so that the sharing applies (Rewrite).
  ErrorCode rewrite();
  ErrorCode close();

  // One whole record; a read past the last whole record gives 100.
  ErrorCode read(std::span<std::uint8_t> record);
  ErrorCode write(std::span<const std::uint8_t> record);
  ErrorCode seek(std::uint32_t recordIndex);
  Result<std::uint32_t> recordCount();
  Result<bool> eof();
  // Flushes written data to the disk.
  ErrorCode commit();

  bool isOpen() const { return handle_ != kNoHandle; }
  Handle handle() const { return handle_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::size_t recordSize_ = 1;
  Handle handle_ = kNoHandle;
};

}  // namespace platform::dos
