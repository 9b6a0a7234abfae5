/*
 * Ranks the tally records once and writes that one ranking out twice, first in ANSI form and then
 * in plain form. Both files go through the same whole-file replacement, and an error there ends
 * the program, so a failed .ANS write leaves the .ASC file as it was.
 */
#include "wall/bulletin.h"

#include <string>

#include "platform/console/text_console.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "platform/dos/replace_file.h"
#include "wall/bulletin_text.h"
#include "wall/data_file.h"
#include "wall/file_names.h"
#include "wall/records.h"
#include "wall/wall_state.h"

namespace wall {
namespace dos = platform::dos;

void makeBulletin() {
  const ControlSettings& settings = wallState().settings;
  const base::Text ansiName = settings.bulletinPath + ".ANS";
  const base::Text plainName = settings.bulletinPath + ".ASC";

  platform::console::putLine("\xfe Making The Bulletin Called " + ansiName.str());
  BulletinRanking ranking;
  // Records enter the ranking in the order they are read, which decides ties. Taking
  // first<kUserTallySize>() requires image to hold at least that many bytes.
  readRecords(kBulletinTallyFile, kUserTallySize, [&](std::span<const std::uint8_t> image) {
    ranking.insert(decodeUserTally(image.first<kUserTallySize>()));
  });
  writeBulletinFile(ansiName.view(), bulletinFile(ranking, BulletinMode::kAnsi));

  platform::console::putLine("\xfe Making The Bulletin Called " + plainName.str());
  writeBulletinFile(plainName.view(), bulletinFile(ranking, BulletinMode::kPlain));
}

void writeBulletinFile(std::string_view dosName, const std::string& content) {
  // A board may show the bulletin while a node writes it: it is replaced
  // whole, never truncated and refilled.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  dos::ioCheck(dos::replaceFile(dosName, {bytes, content.size()}));
}

}  // namespace wall
