#include "korvali-wall/page_export.h"

#include <array>
#include <iostream>
#include <span>
#include <vector>

#include "korvali-wall/page_file.h"
#include "korvali-wall/wall_page.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "wall/control_file.h"
#include "wall/data_file.h"
#include "wall/file_names.h"
#include "wall/records.h"

namespace korvali_wall {
namespace dos = platform::dos;
namespace {

bool exists(std::string_view dosName) {
  return dos::resolvePath(dosName).has_value();
}

// A wall set up for the door that no caller has written to yet has no
// data file: its page shows no liners.
std::vector<wall::WallRecord> readLiners() {
  std::vector<wall::WallRecord> records;
  if (!exists(wall::kWallFile)) return records;
  wall::readRecords(
      wall::kWallFile, wall::kWallRecordSize, [&](std::span<const std::uint8_t> image) {
        records.push_back(wall::decodeWallRecord(image.first<wall::kWallRecordSize>()));
      });
  return records;
}

// A wall whose tally file is missing has no writers yet.
std::vector<wall::UserTally> readTallies() {
  std::vector<wall::UserTally> tallies;
  if (!exists(wall::kTallyFile)) return tallies;
  wall::readRecords(wall::kTallyFile, wall::kUserTallySize,
                    [&](std::span<const std::uint8_t> image) {
                      tallies.push_back(wall::decodeUserTally(image.first<wall::kUserTallySize>()));
                    });
  return tallies;
}

// KORVALI.CTL's settings, or the defaults when there is none.
wall::ControlSettings readControl() {
  wall::ControlFileReader reader;
  if (exists(wall::kControlFile)) {
    const auto opened = wall::openWaiting(wall::kControlFile, wall::kSharedReadMode);
    dos::ioCheck(opened.error);
    std::array<std::uint8_t, 512> chunk{};
    for (;;) {
      const auto got = dos::read(opened.value, chunk);
      dos::ioCheck(got.error);
      if (got.value == 0) break;
      reader.feed(std::span<const std::uint8_t>(chunk).first(got.value));
    }
    dos::ioCheck(dos::close(opened.value));
  }
  reader.finish();
  return reader.settings();
}

}  // namespace

int exportPage(const std::string& file, bool topWriters) {
  if (!exists(wall::kWallFile) && !exists(wall::kControlFile)) {
    std::cerr << "korvali-wall: no " << wall::kWallFile << " or " << wall::kControlFile
              << " here: run in the wall's directory or give --dir=DIR\n";
    return 1;
  }
  const std::vector<wall::WallRecord> liners = readLiners();
  const std::vector<wall::UserTally> tallies = readTallies();
  const std::string html = wallPageHtml(WallPage{liners, tallies, topWriters, readControl()});
  if (file.empty() || file == "-") {
    std::cout << html;
    return 0;
  }
  const std::string problem = replaceFile(file, html);
  if (!problem.empty()) {
    std::cerr << "korvali-wall: " << problem << "; the page is as it was\n";
    return 1;
  }
  return 0;
}

}  // namespace korvali_wall
