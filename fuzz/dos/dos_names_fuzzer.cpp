// Names and patterns from the board's files and the sysop's input: the
// name parser and the wildcard matcher must take any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/dos_path.h"
#include "platform/dos/find.h"

// DOS paths are at most 128 characters and host names 255: longer inputs
// only make the match table (pattern x name) slower to fill.
constexpr std::size_t kMaxInput = 320;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view name = cut == std::string_view::npos ? "" : input.substr(cut + 1);

  const auto parsed = platform::dos::parseDosPath(input);
  if (parsed.ok()) {
    for (const auto& component : parsed.value.components) {
      // Separators never survive inside a component, and "." drops out.
      if (component.empty() || component == "." ||
          component.find_first_of("\\/") != std::string::npos) {
        std::abort();
      }
    }
    if (parsed.value.drive != 0 && (parsed.value.drive < 'A' || parsed.value.drive > 'Z')) {
      std::abort();
    }
  }

  const bool matched = platform::dos::wildcardMatch(pattern, name);
  // Matching ignores case: the same answer for an upper-cased name.
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (platform::dos::wildcardMatch(pattern, upper) != matched) std::abort();
  return 0;
}
