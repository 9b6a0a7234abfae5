/*
 * Writes the wall's web page: reads liners, tally and settings, has wallPageHtml build the whole
 * page in memory, then prints it or hands it to replaceFile.
 */
#include "korvali-wall/page_export.h"

#include <iostream>
#include <vector>

#include "korvali-wall/host_file.h"
#include "korvali-wall/wall_files.h"
#include "korvali-wall/wall_page.h"

namespace korvali_wall {

int exportPage(const std::string& file, bool topWriters) {
  // Either file is enough: with the control file alone, readWall gives no liners and the page
  // shows an empty wall.
  if (!wallFileExists(wall::kWallFile) && !wallFileExists(wall::kControlFile)) {
    std::cerr << "korvali-wall: no " << wall::kWallFile << " or " << wall::kControlFile
              << " here: run in the wall's directory or give --dir=DIR\n";
    return 1;
  }
  const std::vector<wall::WallRecord> liners = readWall();
  const std::vector<wall::UserTally> tallies = readTally();
  const std::string html = wallPageHtml(WallPage{liners, tallies, topWriters, readSettings()});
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
