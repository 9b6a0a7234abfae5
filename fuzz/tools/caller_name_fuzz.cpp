// Any bytes from a telnet caller before the wall: the exchange never gives
// a name that is not 1..30 printable characters, and feeding the bytes one
// at a time with the wait given up anywhere keeps it so.

#include <cstdint>
#include <cstdlib>

#include "korvali-drop/caller_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  korvali_drop::CallerNameQuery query;
  const std::size_t giveUpAt = data[0] % (size + 1);
  for (std::size_t i = 1; i < size && !query.done(); ++i) {
    if (i == giveUpAt) query.giveUpWaiting();
    query.feed(data[i]);
  }
  if (!query.done()) return 0;
  const std::string& name = query.name();
  if (name.empty() || name.size() > korvali_drop::kCallerNameLength) abort();
  for (char c : name) {
    if (c < 0x20 || c > 0x7E) abort();
  }
  return 0;
}
