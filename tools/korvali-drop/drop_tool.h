#pragma once
// What korvali-drop does, apart from its command line: fill the records
// from options, write them as a board would, and describe existing ones.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "door/session/drop_record.h"

namespace korvali_drop {

struct CallerOptions {
  std::string userName = "Sysop";  // CP437
  std::string userSecondName;
  std::string userComment;
  std::int16_t minutesLeft = 60;
  bool ansi = true;
  bool local = true;
  std::uint8_t comPort = 1;
  std::uint16_t screenLines = 25;
  std::uint16_t accessLevel = 255;
  // Text attributes of the four theme colours and the two chat colours.
  std::vector<std::uint8_t> colours = {7, 9, 15, 1, 14, 11};
  std::uint8_t portIrq = 0;
  std::uint16_t portBase = 0;
};

door::session::DropRecord makeDropRecord(const CallerOptions& options);
door::session::BbsConfig makeBbsConfig(const CallerOptions& options);

std::filesystem::path dropPath(const std::filesystem::path& dir, char node);
std::filesystem::path configPath(const std::filesystem::path& dir, char node);

// Writes the file as exactly the one record, as a board does before it
// starts a door. Empty on success, else the reason.
std::string writeImage(const std::filesystem::path& path, const std::uint8_t* bytes,
                       std::size_t size);

// The file's first bytes, at most maxBytes of them, and its whole size;
// when it cannot be read, the system's reason instead.
struct ImageRead {
  std::vector<std::uint8_t> bytes;
  std::uintmax_t fileSize = 0;
  std::string problem;  // empty when read
};
ImageRead readImage(const std::filesystem::path& path, std::size_t maxBytes);

// Readable lines for each decoded field; CP437 shown as UTF-8, control
// bytes as \xNN.
std::string describeDrop(const door::session::DropRecord& drop);
std::string describeConfig(const door::session::BbsConfig& config);

// UTF-8 from the command line to CP437; nothing when a character has no
// CP437 glyph or the text is not UTF-8.
std::optional<std::string> utf8ToCp437(std::string_view text);

}  // namespace korvali_drop
