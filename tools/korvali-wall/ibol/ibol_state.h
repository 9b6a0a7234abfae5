#pragma once
// What the shared wall keeps beside the wall's own files, as text a sysop
// can read: the sources of the foreign liners (IBOL.SRC) and where export
// and import got to (IBOL.STA). The wall's records are unchanged; a liner
// is found in these files by its name and text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wall/records.h"

namespace ibol {

inline constexpr std::string_view kSourceFile = "IBOL.SRC";
inline constexpr std::string_view kStateFile = "IBOL.STA";
inline constexpr std::string_view kLockFile = "IBOL.LCK";
inline constexpr std::string_view kConfigFile = "IBOL.CFG";
// Enough to know a liner again long after it has left the wall; the
// oldest go beyond it.
inline constexpr std::size_t kMaxSources = 2000;

// A foreign liner: the board it came from, when it was written
// ("YYYY-MM-DD HH:MM", or empty), and its wall record's name and liner.
struct LinerSource {
  std::string board;
  std::string time;
  std::string name;
  std::string liner;
};

struct SourceFile {
  std::vector<LinerSource> sources;  // oldest first
  // The source of a wall record, when it is a foreign liner.
  const LinerSource* find(const wall::WallRecord& record) const;
  // Whether board has sent this liner text before.
  bool seen(std::string_view board, std::string_view liner) const;
};

// One line per source, the fields separated by tabs, bytes below 0x20, 0x7F
// and '\' as \xNN. Lines that are not four fields are skipped.
SourceFile parseSourceFile(std::string_view text);
std::string formatSourceFile(const SourceFile& file);

struct ExportState {
  std::uint32_t lastRead = 0;  // the highest message number import has read
  std::uint32_t serial = 0;    // the last MSGID serial
  // Local liners already exported that were on the wall at the last export.
  std::vector<wall::WallRecord> sent;
};

ExportState parseExportState(std::string_view text);
std::string formatExportState(const ExportState& state);

}  // namespace ibol
