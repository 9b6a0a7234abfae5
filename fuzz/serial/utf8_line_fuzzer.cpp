// A UTF-8 caller's input: no crash, never more bytes than came in, each
// ASCII byte passed as it is, and any split decodes as the whole does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/host/utf8_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> all(data + 1, size - 1);
  platform::host::Utf8Decoder whole;
  std::string wholeOut;
  whole.feed(all, wholeOut);
  if (wholeOut.size() > all.size()) std::abort();
  std::size_t asciiIn = 0, asciiOut = 0;
  for (const std::uint8_t b : all) asciiIn += b < 0x80 ? 1 : 0;
  for (const char c : wholeOut) asciiOut += static_cast<std::uint8_t>(c) < 0x80 ? 1 : 0;
  if (asciiIn != asciiOut) std::abort();

  const std::size_t cut = data[0] % size < all.size() ? data[0] % size : all.size();
  platform::host::Utf8Decoder pieces;
  std::string pieceOut;
  pieces.feed(all.first(cut), pieceOut);
  pieces.feed(all.subspan(cut), pieceOut);
  if (pieceOut != wholeOut) std::abort();
  return 0;
}
