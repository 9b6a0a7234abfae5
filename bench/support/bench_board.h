#pragma once
// A board directory for a benchmark run: the node's files and the wall's
// data files, written with the program's own record codecs.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "door/session/drop_record.h"
#include "wall/records.h"

namespace bench_support {

// A fresh directory under the system's temporary directory.
std::filesystem::path makeBoardDirectory(std::string_view stem);

void writeFile(const std::filesystem::path& path, std::string_view bytes);
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

void writeDropFile(const std::filesystem::path& board, const door::session::DropRecord& drop);
void writeConfigFile(const std::filesystem::path& board, const door::session::BbsConfig& config);
// Node 0's drop file and configuration for a remote ANSI caller on COM1
// with an hour left.
void writeRemoteCaller(const std::filesystem::path& board);
void writeWall(const std::filesystem::path& board, std::span<const wall::WallRecord> records);
void writeTally(const std::filesystem::path& board, std::span<const wall::UserTally> tallies);

// A remote ANSI caller on COM1 and a full wall (11 liners by "Writer"), in
// a fresh directory named by stem.
std::filesystem::path makeFullWallBoard(std::string_view stem);

}  // namespace bench_support
