/*
 * Opens, reads and replaces files of fixed-size records while other nodes may be using them. Both
 * ways in, readRecords and rewriteDataFile, open through openWaiting and pull records from a
 * RecordReader; a rewrite also passes a RecordWriter on the temporary file, then renames that file
 * over the old one. Reader and writer borrow their handle and leave closing it to the function
 * that opened it, whose failure handler closes it before ending the program.
 */
#include "wall/data_file.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/dos/process.h"
#include "platform/hw/clock.h"

namespace wall {
namespace dos = platform::dos;
namespace {

// A rewrite keeps other writers (and so other rewrites) out.
constexpr std::uint8_t kRewriteMode = dos::kAccessReadWrite | dos::kShareDenyWrite;

// Reads and writes move this much at most, whatever the files hold.
constexpr std::size_t kBufferBytes = 32 * 1024;

dos::ErrorCode writeAll(dos::Handle handle, std::span<const std::uint8_t> bytes) {
  // One DOS write moves at most 65535 bytes.
  constexpr std::size_t kMaxWrite = 0xFFFF;
  while (!bytes.empty()) {
    const auto piece = bytes.first(std::min(bytes.size(), kMaxWrite));
    const auto wrote = dos::write(handle, piece);
    if (!wrote.ok()) return wrote.error;
    // A write that moves fewer bytes than asked carries no error code of its own, so it is turned
    // into one here.
    if (wrote.value != piece.size()) return dos::kDiskWriteError;
    bytes = bytes.subspan(piece.size());
  }
  return dos::kOk;
}

}  // namespace

bool isHeldByAnother(dos::ErrorCode error) {
  return error == dos::kSharingViolation || error == dos::kLockViolation;
}

dos::Result<dos::Handle> openWaiting(std::string_view name, std::uint8_t openMode) {
  // The deadline is fixed once, so repeated wake-ups cannot stretch the wait: if another node gets
  // the file first each time, the held error still comes back after about kHeldFileWaitMs.
  const std::int64_t deadline = platform::hw::monotonicMs() + kHeldFileWaitMs;
  dos::WaitingTurn turn;
  for (;;) {
    auto opened = dos::open(name, openMode);
    if (opened.ok() || !isHeldByAnother(opened.error)) return opened;
    const std::int64_t left = deadline - platform::hw::monotonicMs();
    if (left <= 0) return opened;
    // Woken as the holder lets go; where the host cannot wait so, looked
    // at again after a pause.
    const dos::ErrorCode waited = dos::awaitRelease(name, openMode, left, turn);
    // These two results lead straight to another open; after any other the pause keeps the loop
    // from spinning, cut to the time left.
    if (waited != dos::kOk && waited != dos::kSharingViolation) {
      platform::hw::sleepMs(std::min(left, kHeldFileRetryMs));
    }
  }
}

// The capacity is the largest multiple of the record size within 32768 bytes, such as 348 records
// of 94 bytes, 32712 in all. A record larger than that gets a buffer of exactly its own size, so
// next() has room for a whole one.
RecordReader::RecordReader(dos::Handle handle, std::size_t recordSize, Failure failure)
    : handle_(handle),
      recordSize_(recordSize),
      failure_(std::move(failure)),
      capacity_(std::max(recordSize, kBufferBytes / recordSize * recordSize)) {
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
}

std::size_t RecordReader::count() {
  const auto size = dos::fileSize(handle_);
  if (!size.ok()) failure_(size.error);
  return size.value / recordSize_;
}

// The span points into the buffer and holds only until the following call, which may move or
// overwrite those bytes. A read may bring less than a record, so the loop goes on until one is
// complete or a read gives 0 bytes.
std::span<const std::uint8_t> RecordReader::next() {
  while (held_ - at_ < recordSize_ && !ended_) {
    // Keep the unread tail, then fill up behind it.
    std::copy(buffer_.get() + at_, buffer_.get() + held_, buffer_.get());
    held_ -= at_;
    at_ = 0;
    const auto got = dos::read(handle_, std::span(buffer_.get() + held_, capacity_ - held_));
    if (!got.ok()) failure_(got.error);
    if (got.value == 0) ended_ = true;
    held_ += got.value;
  }
  if (held_ - at_ < recordSize_) return {};
  const auto record = std::span<const std::uint8_t>(buffer_.get() + at_, recordSize_);
  at_ += recordSize_;
  return record;
}

RecordWriter::RecordWriter(dos::Handle handle, RecordReader::Failure failure)
    : handle_(handle), failure_(std::move(failure)) {
  buffer_.reserve(kBufferBytes);
}

void RecordWriter::put(std::span<const std::uint8_t> bytes) {
  // Flushing first keeps the order, since bytes that fill a whole buffer go straight to the file
  // below, behind what was put earlier.
  if (buffer_.size() + bytes.size() > kBufferBytes) flush();
  if (bytes.size() >= kBufferBytes) {
    const dos::ErrorCode error = writeAll(handle_, bytes);
    if (error != dos::kOk) failure_(error);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Nothing flushes on destruction, so the last records reach the file only when the user of the
// writer calls this.
void RecordWriter::flush() {
  const dos::ErrorCode error = writeAll(handle_, buffer_);
  buffer_.clear();
  if (error != dos::kOk) failure_(error);
}

void readRecords(std::string_view name, std::size_t recordSize,
                 const std::function<void(std::span<const std::uint8_t>)>& each) {
  const auto opened = openWaiting(name, kSharedReadMode);
  dos::ioCheck(opened.error);
  RecordReader reader(opened.value, recordSize, [&](dos::ErrorCode error) {
    dos::close(opened.value);
    dos::runtimeError(error);
  });
  for (auto record = reader.next(); !record.empty(); record = reader.next()) each(record);
  dos::ioCheck(dos::close(opened.value));
}

void rewriteDataFile(std::string_view name, std::string_view temporaryName, std::size_t recordSize,
                     const Rewrite& rewrite) {
  const auto held = openWaiting(name, kRewriteMode);
  dos::ioCheck(held.error);
  // A failed rewrite leaves the data file as it was, free for the next
  // node, and no temporary file.
  bool temporaryCreated = false;
  dos::Handle temporary = dos::kNoHandle;
  const auto fail = [&](dos::ErrorCode error) {
    if (temporary != dos::kNoHandle) dos::close(temporary);
    if (temporaryCreated) dos::remove(temporaryName);
    dos::close(held.value);
    dos::runtimeError(error);
  };
  const auto check = [&](dos::ErrorCode error) {
    if (error != dos::kOk) fail(error);
  };

  // Only the node holding the data file writes its temporary file, so the
  // shared temporary name is safe.
  const auto created = dos::create(temporaryName, 0);
  check(created.error);
  temporaryCreated = true;
  temporary = created.value;
  {
    RecordReader old(held.value, recordSize, fail);
    RecordWriter next(temporary, fail);
    rewrite(old, next);
    next.flush();
  }
  check(dos::commit(temporary));
  const dos::ErrorCode closed = dos::close(temporary);
  // Cleared before the check, so that after a failed close the handler does not close the same
  // handle again; it still removes the temporary file.
  temporary = dos::kNoHandle;
  check(closed);
  // The old file stays held until the rename is done. Closing it first would let a waiting rewrite
  // copy the old records and lose this change.
  check(dos::rename(temporaryName, name));
  dos::ioCheck(dos::close(held.value));
}

}  // namespace wall
