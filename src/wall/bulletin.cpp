/*
 * Reads the tally file once into a ranking and renders that ranking twice, so both bulletins show
 * the same figures. Each file is built in memory before it is created, and each DOS step is
 * checked before the next one runs.
 */
#include "wall/bulletin.h"

#include <string>

#include "platform/console/text_console.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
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
  // Records go in by file order, which decides ties: of two equal counts the later record ranks
  // higher.
  readRecords(kBulletinTallyFile, kUserTallySize, [&](std::span<const std::uint8_t> image) {
    ranking.insert(decodeUserTally(image.first<kUserTallySize>()));
  });
  writeBulletinFile(ansiName.view(), bulletinFile(ranking, BulletinMode::kAnsi));

  platform::console::putLine("\xfe Making The Bulletin Called " + plainName.str());
  writeBulletinFile(plainName.view(), bulletinFile(ranking, BulletinMode::kPlain));
}

void writeBulletinFile(std::string_view dosName, const std::string& content) {
  const auto created = dos::create(dosName, 0);
  dos::ioCheck(created.error);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  const auto wrote = dos::write(created.value, {bytes, content.size()});
  dos::ioCheck(wrote.error);
  // A full disk can show up as a short count without an error code, so the count is compared too.
  if (wrote.value != content.size()) dos::ioCheck(dos::kDiskWriteError);
  dos::ioCheck(dos::close(created.value));
}

}  // namespace wall
