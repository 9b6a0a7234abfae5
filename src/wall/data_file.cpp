#include "wall/data_file.h"

#include <algorithm>
#include <array>

#include "platform/dos/process.h"
#include "platform/host/clock.h"

namespace wall {
namespace dos = platform::dos;
namespace {

// Readers let everyone else read and write: a rewrite never changes the
// file it holds, it replaces it.
constexpr std::uint8_t kReadMode = dos::kAccessRead | dos::kShareDenyNone;
// A rewrite keeps other writers (and so other rewrites) out.
constexpr std::uint8_t kRewriteMode = dos::kAccessReadWrite | dos::kShareDenyWrite;

std::vector<std::uint8_t> readAll(dos::Handle handle) {
  std::vector<std::uint8_t> content;
  std::array<std::uint8_t, 4096> chunk{};
  for (;;) {
    const auto got = dos::read(handle, chunk);
    dos::ioCheck(got.error);
    if (got.value == 0) return content;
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
  const std::int64_t deadline = platform::host::monotonicMs() + kHeldFileWaitMs;
  for (;;) {
    auto opened = dos::open(name, openMode);
    if (opened.ok() || !isHeldByAnother(opened.error)) return opened;
    if (platform::host::monotonicMs() >= deadline) return opened;
    platform::host::sleepMs(kHeldFileRetryMs);
  }
}

std::vector<std::uint8_t> readDataFile(std::string_view name) {
  const auto opened = openWaiting(name, kReadMode);
  dos::ioCheck(opened.error);
  std::vector<std::uint8_t> content = readAll(opened.value);
  dos::ioCheck(dos::close(opened.value));
  return content;
}

void rewriteDataFile(std::string_view name, std::string_view temporaryName,
                     const Rewrite& rewrite) {
  const auto held = openWaiting(name, kRewriteMode);
  dos::ioCheck(held.error);
  const std::vector<std::uint8_t> next = rewrite(readAll(held.value));

  // Only the node holding the data file writes its temporary file, so the
  // shared temporary name is safe.
  const auto temporary = dos::create(temporaryName, 0);
  dos::ioCheck(temporary.error);
  // A failed rewrite leaves the data file as it was and no temporary file.
  const auto check = [&](dos::ErrorCode error, bool temporaryOpen) {
    if (error == dos::kOk) return;
    if (temporaryOpen) dos::close(temporary.value);
    dos::remove(temporaryName);
    dos::runtimeError(error);
  };
  check(writeAll(temporary.value, next), true);
  check(dos::commit(temporary.value), true);
  check(dos::close(temporary.value), false);
  check(dos::rename(temporaryName, name), false);
  dos::ioCheck(dos::close(held.value));
}

}  // namespace wall
