// Bytes from the sysop's terminal or a pipe, in any split and with any
// pauses: the decoder must never deliver an empty key, must give the same
// keys however the bytes are split, and must not hold on to a pending
// sequence once its pause is over.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/key_decoder.h"

using platform::host::DecodedKey;
using platform::host::KeyDecoder;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto mode = (data[0] & 1) != 0 ? KeyDecoder::Input::kPlain : KeyDecoder::Input::kTerminal;
  const std::uint8_t splitSeed = data[0];
  ++data;
  --size;

  // Whole versus byte by byte at one moment.
  KeyDecoder whole(mode);
  whole.feed(std::span<const std::uint8_t>(data, size), 0);
  whole.finish();
  KeyDecoder bytes(mode);
  for (std::size_t i = 0; i < size; ++i) bytes.feed(data[i], 0);
  bytes.finish();
  const std::vector<DecodedKey> keys = whole.takeKeys();
  check(keys == bytes.takeKeys());
  check(keys.size() <= 2 * size + 2);
  for (const DecodedKey& key : keys) check(key.key != 0);

  // Pieces with pauses between them: a pause longer than the Esc wait
  // splits sequences, so only the invariants are checked here.
  KeyDecoder paused(mode);
  std::int64_t now = 0;
  std::size_t i = 0;
  unsigned step = splitSeed;
  while (i < size) {
    step = step * 1103515245u + 12345u;
    const std::size_t piece = 1 + (step >> 16) % 7;
    const std::size_t end = i + piece < size ? i + piece : size;
    paused.feed(std::span<const std::uint8_t>(data + i, end - i), now);
    i = end;
    now += static_cast<std::int64_t>((step >> 8) % 120);
    paused.expire(now);
    if (const auto deadline = paused.deadlineMs()) check(*deadline > now);
  }
  paused.expire(now + KeyDecoder::kEscapeWaitMs);
  check(!paused.deadlineMs().has_value());
  for (const DecodedKey& key : paused.takeKeys()) check(key.key != 0);
  return 0;
}
