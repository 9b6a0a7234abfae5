#include "wall/data_file.h"

#include <algorithm>
#include <array>

#include "platform/dos/process.h"
#include "platform/hw/clock.h"

namespace wall {
namespace dos = platform::dos;
namespace {

// A rewrite keeps other writers (and so other rewrites) out.
constexpr std::uint8_t kRewriteMode = dos::kAccessReadWrite | dos::kShareDenyWrite;

dos::ErrorCode readAll(dos::Handle handle, std::vector<std::uint8_t>& content) {
  std::array<std::uint8_t, 4096> chunk{};
  for (;;) {
    const auto got = dos::read(handle, chunk);
    if (!got.ok()) return got.error;
    if (got.value == 0) return dos::kOk;
    content.insert(content.end(), chunk.begin(), chunk.begin() + got.value);
  }
}

dos::ErrorCode writeAll(dos::Handle handle, std::span<const std::uint8_t> bytes) {
  // One DOS write moves at most 65535 bytes.
  constexpr std::size_t kMaxWrite = 0xFFFF;
  while (!bytes.empty()) {
    const auto piece = bytes.first(std::min(bytes.size(), kMaxWrite));
    const auto wrote = dos::write(handle, piece);
    if (!wrote.ok()) return wrote.error;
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
  const std::int64_t deadline = platform::hw::monotonicMs() + kHeldFileWaitMs;
  for (;;) {
    auto opened = dos::open(name, openMode);
    if (opened.ok() || !isHeldByAnother(opened.error)) return opened;
    if (platform::hw::monotonicMs() >= deadline) return opened;
    platform::hw::sleepMs(kHeldFileRetryMs);
  }
}

std::vector<std::uint8_t> readDataFile(std::string_view name) {
  const auto opened = openWaiting(name, kSharedReadMode);
  dos::ioCheck(opened.error);
  std::vector<std::uint8_t> content;
  const dos::ErrorCode error = readAll(opened.value, content);
  if (error != dos::kOk) {
    dos::close(opened.value);
    dos::runtimeError(error);
  }
  dos::ioCheck(dos::close(opened.value));
  return content;
}

void rewriteDataFile(std::string_view name, std::string_view temporaryName,
                     const Rewrite& rewrite) {
  const auto held = openWaiting(name, kRewriteMode);
  dos::ioCheck(held.error);
  // A failed rewrite leaves the data file as it was, free for the next
  // node, and no temporary file.
  bool temporaryCreated = false;
  dos::Handle temporary = dos::kNoHandle;
  const auto check = [&](dos::ErrorCode error) {
    if (error == dos::kOk) return;
    if (temporary != dos::kNoHandle) dos::close(temporary);
    if (temporaryCreated) dos::remove(temporaryName);
    dos::close(held.value);
    dos::runtimeError(error);
  };

  std::vector<std::uint8_t> old;
  check(readAll(held.value, old));
  const std::vector<std::uint8_t> next = rewrite(old);

  // Only the node holding the data file writes its temporary file, so the
  // shared temporary name is safe.
  const auto created = dos::create(temporaryName, 0);
  check(created.error);
  temporaryCreated = true;
  temporary = created.value;
  check(writeAll(temporary, next));
  check(dos::commit(temporary));
  const dos::ErrorCode closed = dos::close(temporary);
  temporary = dos::kNoHandle;
  check(closed);
  check(dos::rename(temporaryName, name));
  dos::ioCheck(dos::close(held.value));
}

}  // namespace wall
