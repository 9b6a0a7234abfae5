/*
 * Reads the wall's files into memory and appends liners to the wall. The readers hand back empty
 * lists or default settings for a missing file, so callers need no check of their own. Records
 * come one at a time through readRecords, the control file in chunks. Appending is a single
 * rewriteDataFile, in which the caller's function picks what is new from the liners just read.
 */
#include "korvali-wall/wall_files.h"

#include <array>
#include <cstdint>
#include <span>

#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "wall/data_file.h"
#include "wall/tally.h"

namespace korvali_wall {
namespace dos = platform::dos;

bool wallFileExists(std::string_view dosName) {
  return dos::resolvePath(dosName).has_value();
}

std::vector<wall::WallRecord> readWall() {
  std::vector<wall::WallRecord> records;
  if (!wallFileExists(wall::kWallFile)) return records;
  wall::readRecords(
      wall::kWallFile, wall::kWallRecordSize, [&](std::span<const std::uint8_t> image) {
        records.push_back(wall::decodeWallRecord(image.first<wall::kWallRecordSize>()));
      });
  return records;
}

std::vector<wall::UserTally> readTally(std::string_view name) {
  std::vector<wall::UserTally> tallies;
  if (!wallFileExists(name)) return tallies;
  wall::readRecords(name, wall::kUserTallySize, [&](std::span<const std::uint8_t> image) {
    tallies.push_back(wall::decodeUserTally(image.first<wall::kUserTallySize>()));
  });
  return tallies;
}

wall::ControlSettings readSettings() {
  wall::ControlFileReader reader;
  if (wallFileExists(wall::kControlFile)) {
    const auto opened = wall::openWaiting(wall::kControlFile, wall::kSharedReadMode);
    dos::ioCheck(opened.error);
    std::array<std::uint8_t, 512> chunk{};
    // A file of 700 bytes may come as 512, 188 and then 0, which marks the end.
    for (;;) {
      const auto got = dos::read(opened.value, chunk);
      dos::ioCheck(got.error);
      if (got.value == 0) break;
      reader.feed(std::span<const std::uint8_t>(chunk).first(got.value));
    }
    dos::ioCheck(dos::close(opened.value));
  }
  // Reached without a control file too: nothing was fed then, and the settings are the defaults.
  reader.finish();
  return reader.settings();
}

std::size_t appendToWall(const PickNew& more) {
  if (!wallFileExists(wall::kWallFile)) {
    const auto created = dos::createNew(wall::kWallFile, 0);
    if (created.ok()) {
      // Closed at once, as rewriteDataFile is given the name and not this handle.
      dos::ioCheck(dos::close(created.value));
    } else if (created.error != dos::kFileExists) {
      dos::runtimeError(created.error);
    }
  }
  std::size_t dropped = 0;
  wall::rewriteDataFile(
      wall::kWallFile, wall::kWallTemporary, wall::kWallRecordSize,
      [&](wall::RecordReader& old, wall::RecordWriter& next) {
        std::vector<wall::WallRecord> records;
        for (auto image = old.next(); !image.empty(); image = old.next()) {
          records.push_back(wall::decodeWallRecord(image.first<wall::kWallRecordSize>()));
        }
        const std::vector<wall::WallRecord> added = more(records);
        records.insert(records.end(), added.begin(), added.end());
        // The test keeps the unsigned subtraction from wrapping on a short wall. With 11 kept, 10
        // on the wall and 3 added, 13 - 11 drops 2, and the copy below starts at index 2, past the
        // oldest.
        dropped = records.size() > wall::kWallKeeps ? records.size() - wall::kWallKeeps : 0;
        for (std::size_t i = dropped; i < records.size(); ++i) {
          next.put(wall::encodeWallRecord(records[i]));
        }
      });
  return dropped;
}

}  // namespace korvali_wall
