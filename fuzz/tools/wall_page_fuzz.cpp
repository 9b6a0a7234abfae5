// Any bytes as the wall's names, liners, tally and colour settings: the
// page holds no markup but its own, and no control byte but line ends.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "korvali-wall/wall_page.h"

namespace {

// The tags the page itself writes.
constexpr std::string_view kTags[] = {
    "!DOCTYPE html>", "html",     "/html>",    "head>",   "/head>",  "meta ",
    "title>",         "/title>",  "style>",    "/style>", "body>",   "/body>",
    "main>",          "/main>",   "div ",      "div>",    "/div>",   "span class=\"",
    "/span>",         "section ", "/section>", "h2>",     "/h2>",    "table>",
    "/table>",        "thead>",   "/thead>",   "tbody>",  "/tbody>", "tr>",
    "/tr>",           "th>",      "/th>",      "td>",     "/td>"};

// A piece of at most most bytes, its length from the byte before it.
std::string_view take(std::string_view& in, std::size_t most) {
  if (in.empty()) return {};
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::uint8_t>(in[0]) % (most + 1), in.size() - 1);
  const std::string_view piece = in.substr(1, n);
  in.remove_prefix(n + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  wall::ControlSettings settings;
  settings.colour1 = take(in, 10);
  settings.leftBracket = take(in, 2);
  std::vector<wall::WallRecord> liners;
  std::vector<wall::UserTally> tally;
  while (!in.empty() && liners.size() < 12) {
    const std::string_view name = take(in, 30);
    const std::string_view liner = take(in, 60);
    liners.push_back({name, liner, static_cast<std::int16_t>(liner.size() * 7 - 100)});
    tally.push_back({name, static_cast<std::int16_t>(name.size())});
  }
  const std::string html = korvali_wall::wallPageHtml({liners, tally, true, settings});
  for (std::size_t i = 0; i < html.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(html[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) abort();
    if (html[i] != '<') continue;
    bool known = false;
    for (const std::string_view tag : kTags)
      known = known || html.compare(i + 1, tag.size(), tag) == 0;
    if (!known) abort();
  }
  return 0;
}
