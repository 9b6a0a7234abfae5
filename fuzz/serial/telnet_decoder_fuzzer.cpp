// Telnet input from a caller: no crash, never more data than input, and
// any split of the input decodes as the whole does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/host/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  const std::span<const std::uint8_t> all(data + 1, size - 1);
  platform::host::TelnetDecoder whole;
  std::string wholeData, wholeReplies;
  whole.feed(all, wholeData, wholeReplies);
  if (wholeData.size() > all.size()) std::abort();

  platform::host::TelnetDecoder pieces;
  std::string pieceData, pieceReplies;
  const std::size_t cut = split < all.size() ? split : all.size();
  pieces.feed(all.first(cut), pieceData, pieceReplies);
  pieces.feed(all.subspan(cut), pieceData, pieceReplies);
  if (pieceData != wholeData || pieceReplies != wholeReplies) std::abort();
  return 0;
}
