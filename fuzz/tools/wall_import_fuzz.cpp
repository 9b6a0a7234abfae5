// A file handed to korvali-wall's import, any bytes: it is read whole or
// refused with a reason, and what it gives fits the wall's fields and
// comes back the same through both export formats.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvali-wall/wall_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const korvali_wall::WallImport imported = korvali_wall::wallFromText(text);
  if (!imported.error.empty()) {
    if (!imported.records.empty()) abort();
    return 0;
  }
  for (const auto format : {&korvali_wall::wallToJson, &korvali_wall::wallToCsv}) {
    const korvali_wall::WallImport again = korvali_wall::wallFromText(format(imported.records));
    if (!again.error.empty() || again.records.size() != imported.records.size()) abort();
    for (std::size_t i = 0; i < again.records.size(); ++i) {
      const auto& a = again.records[i];
      const auto& b = imported.records[i];
      if (a.name.view() != b.name.view() || a.liner.view() != b.liner.view() ||
          a.times != b.times) {
        abort();
      }
    }
  }
  return 0;
}
