#pragma once
// Access to the wall's data files when several nodes share them. A rewrite
// holds the file against other writers from its first read until the new
// file has replaced it, so no node's change is lost; the new file is
// written to a temporary name, flushed to the disk and renamed over the
// old one, so the data file never goes missing or holds half a rewrite.
// A node that finds a file held by another waits for it a while before
// the I/O error ends the program, woken as soon as the holder lets go.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"

namespace wall {

// How long a node waits for a file another node holds, and how often it
// looks again where the host cannot wake it when the file is let go.
inline constexpr std::int64_t kHeldFileWaitMs = 10'000;
inline constexpr std::int64_t kHeldFileRetryMs = 20;

// How the wall opens a file only to read it: everyone else may read and
// write, since a rewrite never changes the file it holds, it replaces it.
inline constexpr std::uint8_t kSharedReadMode =
    platform::dos::kAccessRead | platform::dos::kShareDenyNone;

// Errors that mean "another program holds the file": worth waiting for.
bool isHeldByAnother(platform::dos::ErrorCode error);

// Opens a file, waiting while another node holds it; the last error when
// it is still held after the wait, or at once for any other error.
platform::dos::Result<platform::dos::Handle> openWaiting(std::string_view name,
                                                         std::uint8_t openMode);

// A data file's whole records of one size, read in order through a
// buffer of bounded size, whatever the file holds; a partial record at the
// end is not a record. A read error ends the program through the
// failure handler it was given.
class RecordReader {
 public:
  using Failure = std::function<void(platform::dos::ErrorCode)>;  // does not return
  RecordReader(platform::dos::Handle handle, std::size_t recordSize, Failure failure);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The number of whole records in the file, from its size.
  std::size_t count();
  // The next record, or an empty span after the last one.
  std::span<const std::uint8_t> next();

 private:
  platform::dos::Handle handle_;
  std::size_t recordSize_;
  Failure failure_;
  // Left unfilled: only the bytes a read put there are looked at, and a
  // small file touches only the pages it needs.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t at_ = 0;    // first unread byte in the buffer
  std::size_t held_ = 0;  // bytes in the buffer
  bool ended_ = false;
};

// Where a rewrite puts the new content, buffered; a write error ends the
// program through the failure handler it was given.
class RecordWriter {
 public:
  RecordWriter(platform::dos::Handle handle, RecordReader::Failure failure);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void put(std::span<const std::uint8_t> bytes);
  void flush();

 private:
  platform::dos::Handle handle_;
  RecordReader::Failure failure_;
  std::vector<std::uint8_t> buffer_;
};

// Calls each with every whole record of the data file, in order; every
// failure ends the program through the I/O check.
void readRecords(std::string_view name, std::size_t recordSize,
                 const std::function<void(std::span<const std::uint8_t>)>& each);

using Rewrite = std::function<void(RecordReader& old, RecordWriter& next)>;

// Replaces the data file's content by what rewrite writes while it reads
// the old records, through the temporary file; every failure ends the
// program through the I/O check.
void rewriteDataFile(std::string_view name, std::string_view temporaryName, std::size_t recordSize,
                     const Rewrite& rewrite);

}  // namespace wall
