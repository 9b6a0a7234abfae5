// Any bytes as the body of a post from another board: parsed or refused
// with a reason, and what reaches the wall fits the door's fields and input
// and holds no byte or code the door would not take from a caller.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ibol/moderation.h"
#include "ibol/oneliner_post.h"
#include "wall/tally.h"

namespace {

bool clean(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0' || c == '\b' || c == '\r' || c == '\n' || c == '\x1b') return false;
    if (c == '|' && i + 2 < text.size()) {
      const char a = text[i + 1];
      const char b = text[i + 2];
      const bool code = ((a >= '0' && a <= '9') || (a >= 'A' && a <= 'Z')) &&
                        ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z'));
      if (code && !(a <= '5' && a >= '0' && b >= '0' && b <= '9')) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const ibol::PostRead read = ibol::parsePost(body);
  if (!read.error.empty()) return 0;
  if (read.post.author.empty() || read.post.source.empty() || read.post.text.empty()) abort();
  const ibol::WallEntry entry =
      ibol::wallEntry(ibol::cleanPostText(read.post.author, read.post.utf8),
                      ibol::cleanPostText(read.post.text, read.post.utf8));
  if (!entry.error.empty()) return 0;
  const auto& r = entry.record;
  if (r.name.size() < 6 || r.liner.empty() || r.times != 0) abort();
  std::string_view name = r.name.view();
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (r.liner.size() > wall::longestLinerFor(name)) abort();
  if (!clean(r.name.view()) || !clean(r.liner.view())) abort();
  return 0;
}
