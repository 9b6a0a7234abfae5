/*
 * Builds temporary board directories for benchmark runs. The record writers turn the program's own
 * drop, configuration, wall and tally objects into bytes and pass them to writeFile, and
 * makeFullWallBoard combines them into a board with a full wall. The directory has to exist before
 * a writer is called, since the writers create files but no directories, and removing it is left
 * to the benchmark.
 */
#include "support/bench_board.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench_support {

std::filesystem::path makeBoardDirectory(std::string_view stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp writes the unique name over the six X's in place, so pattern has to be a mutable
  // string and afterwards holds the path to return.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Views the same bytes as characters without a copy; the length goes along, so zero bytes in a
  // record are written too.
  writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void writeDropFile(const std::filesystem::path& board, const door::session::DropRecord& drop) {
  writeFile(board / "PCEDOOR.DA0", drop.image());
}

void writeConfigFile(const std::filesystem::path& board, const door::session::BbsConfig& config) {
  writeFile(board / "EXPRESS.CF0", config.image());
}

void writeRemoteCaller(const std::filesystem::path& board) {
  door::session::DropRecord drop;
  drop.setUserName("Bobby");
  drop.setComPort(1);
  drop.setMinutesLeft(60);
  drop.setAnsiFlag(true);
  drop.setLocalFlag(false);
  writeDropFile(board, drop);
  writeConfigFile(board, door::session::BbsConfig());
}

void writeWall(const std::filesystem::path& board, std::span<const wall::WallRecord> records) {
  writeFile(board / "WALLREC.DAT", wall::encodeWallFile(records));
}

void writeTally(const std::filesystem::path& board, std::span<const wall::UserTally> tallies) {
  writeFile(board / "USERREC.DAT", wall::encodeTallyFile(tallies));
}

std::filesystem::path makeFullWallBoard(std::string_view stem) {
  const std::filesystem::path board = makeBoardDirectory(stem);
  writeRemoteCaller(board);
  writeFile(board / "KORVALI.CTL",
            "Bracketl=[\r\nBracketr=]\r\nColor1=11\r\nColor2=08\r\nColor3=03\r\n");
  std::vector<wall::WallRecord> records;
  for (int i = 0; i < 11; ++i) {
    records.push_back({.name = "Writer", .liner = "a liner on the wall", .times = 5});
  }
  writeWall(board, records);
  // The count matches the eleven records above.
  const wall::UserTally tally{.name = "Writer", .count = 11};
  writeTally(board, {&tally, 1});
  return board;
}

}  // namespace bench_support
