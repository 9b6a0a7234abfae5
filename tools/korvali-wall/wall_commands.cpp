/*
 * Runs the sysop's commands on the wall in the current directory and reports how they went. A
 * command makes sure that there is a wall, then reads records through the helpers of wall_files or
 * changes the data file in one rewrite. Stored CP437 text is turned into UTF-8 before it is
 * printed, and for show the control bytes are marked first. Results go to stdout and problems to
 * stderr with exit code 1; a failed operation on the wall's files does not come back as a return
 * value but ends the program through the exit chain.
 */
#include "wall_commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <vector>

#include "base/counted_string.h"
#include "door/io/colour_codes.h"
#include "korvali-wall/ibol_commands.h"
#include "korvali-wall/wall_files.h"
#include "korvali-wall/wall_text.h"
#include "platform/console/cp437.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "wall/bulletin.h"
#include "wall/bulletin_text.h"
#include "wall/control_file.h"
#include "wall/data_file.h"
#include "wall/file_names.h"
#include "wall/records.h"
#include "wall/render_text.h"
#include "wall/tally.h"

namespace korvali_wall {
namespace dos = platform::dos;
namespace {

using wall::UserTally;
using wall::WallRecord;

constexpr int kFileProblem = 1;
// NUL works as the mark because markControls rewrites a stored NUL too, as the mark and @, so a
// mark in its output starts a pair.
constexpr char kControlMark = '\0';

void complain(const std::string& message) {
  std::cerr << "korvali-wall: " << message << "\n";
}

// The wall is where its data file or its control file is: a wall set up
// for the door that no caller has written to yet is an empty one.
bool haveFile(std::string_view dosName) {
  if (wallFileExists(dosName) || wallFileExists(wall::kControlFile)) return true;
  complain("no " + std::string(dosName) + " or " + std::string(wall::kControlFile) +
           " here: run in the wall's directory or give --dir=DIR");
  return false;
}

// Control bytes a caller stored in a liner are marked, so that they show
// as their glyphs once the colour codes have become escape sequences.
std::string markControls(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    // Flipping bit 0x40 gives a printable partner: 0x1B becomes [ and 0x7F becomes ?. terminalLine
    // flips it back, so the colour translation in between does not meet the raw byte.
    if (b < 0x20 || b == 0x7F) {
      out += kControlMark;
      out += static_cast<char>(b ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

// A line of the door's text for the sysop's terminal: colour codes as
// ANSI colour (or removed), CP437 as UTF-8, marked control bytes as glyphs.
std::string terminalLine(std::string_view doorText, Colour colour) {
  base::Text text(doorText);
  door::io::ColourContext context;
  context.ansiEnabled = colour == Colour::kOn;
  // From here on a bare ESC is taken for the start of a colour sequence and passed on, while one
  // stored by a caller still waits behind its mark. That is why callers' text must go through
  // markControls before it comes here.
  door::io::translateColourCodes(text, context);
  std::string out;
  const std::string_view t = text.view();
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(t[i]);
    if (t[i] == kControlMark && i + 1 < t.size()) {
      platform::console::appendCp437AsUtf8(out, static_cast<std::uint8_t>(t[++i] ^ 0x40));
    } else if (b == 0x1B) {
      out += t[i];  // the escape sequences of the colour codes
    } else {
      platform::console::appendCp437AsUtf8(out, b);
    }
  }
  // Resets the colour, so that what is printed after the line, such as a liner's source, has the
  // terminal's own.
  if (colour == Colour::kOn) out += "\x1b[0m";
  return out;
}

std::string padded(std::string text, std::size_t columns) {
  // Columns of UTF-8 text: one per character.
  std::size_t shown = 0;
  // Counts the bytes that are not 10xxxxxx, the continuation bytes of UTF-8: é is 0xC3 0xA9 and
  // counts once. Text already wider than columns is left whole.
  for (char c : text) shown += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (shown < columns) text.append(columns - shown, ' ');
  return text;
}

// An export of a wall is a few kilobytes; more is not one.
constexpr std::size_t kMaxImportBytes = 1 << 20;

std::optional<std::string> readInput(const std::string& path, std::string& problem) {
  std::ifstream file;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      problem = "cannot read " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  std::istream& in = path == "-" ? std::cin : file;
  // One byte more than allowed is asked for, so an input that fills the buffer is known to be too
  // large without reading the rest.
  std::string text(kMaxImportBytes + 1, '\0');
  // Cleared so that an old error is not reported; if the failed read leaves it at 0, EIO is named
  // instead. An input shorter than the buffer sets eof and fail but not bad, and is the normal
  // case.
  errno = 0;
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A directory opens, and its read fails.
  if (in.bad()) {
    problem = "cannot read " + (path == "-" ? std::string("stdin") : path) + ": " +
              std::strerror(errno != 0 ? errno : EIO);
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxImportBytes) {
    problem = (path == "-" ? std::string("stdin") : path) + " is larger than 1 MiB: not an export";
    return std::nullopt;
  }
  return text;
}

// The tally from the most liners down; on equal counts the earlier
// writer first.
std::vector<UserTally> ranked(std::vector<UserTally> tallies) {
  std::stable_sort(tallies.begin(), tallies.end(),
                   [](const UserTally& a, const UserTally& b) { return a.count > b.count; });
  return tallies;
}

}  // namespace

int listWall() {
  if (!haveFile(wall::kWallFile)) return kFileProblem;
  const std::vector<WallRecord> records = readWall();
  const std::vector<std::string> sources = linerSources(records);
  // The number shown is the one deleteLiner takes: both count the records from the start of the
  // file, beginning at 1. It also picks the source, so sources must hold one entry per record.
  int index = 1;
  for (const WallRecord& r : records) {
    const std::string& source = sources[static_cast<std::size_t>(index - 1)];
    std::cout << (index < 10 ? " " : "") << index << "  " << padded(plainText(r.name.view()), 30)
              << "  " << padded(plainText(r.liner.view()), 60) << "  " << r.times
              << (source.empty() ? "" : "  from " + cp437ToUtf8(source)) << "\n";
    ++index;
  }
  std::cout << records.size() << (records.size() == 1 ? " liner\n" : " liners\n");
  return 0;
}

int showWall(Colour colour) {
  if (!haveFile(wall::kWallFile)) return kFileProblem;
  const wall::ControlSettings settings = readSettings();
  const std::vector<WallRecord> records = readWall();
  const std::vector<std::string> sources = linerSources(records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    WallRecord r = records[i];
    // Marked before wallLine builds the line, because colour codes turn into escape sequences
    // later and could not then be told from bytes in the record. r is a copy, so records keeps the
    // stored text.
    r.name = std::string_view(markControls(r.name.view()));
    r.liner = std::string_view(markControls(r.liner.view()));
    std::cout << terminalLine(wall::wallLine(r, settings), colour);
    // Beyond the caller's 80 columns: where a liner of another board came from.
    if (!sources[i].empty()) std::cout << "  < " << cp437ToUtf8(sources[i]);
    std::cout << "\n";
  }
  {
    wall::FanaticPick pick;
    for (const UserTally& t : readTally()) pick.consider(t);
    std::cout << "\n"
              << terminalLine(wall::fanaticLine(markControls(pick.name()), pick.count(), settings),
                              colour)
              << "\n";
  }
  return 0;
}

// Copies the records to a new file without the chosen one. Count and text are looked at inside the
// rewrite, so they belong to the very file being replaced. number must be at least 1, as main sees
// to: for 0 no record would match and no problem would be set.
int deleteLiner(int number, const std::optional<std::string>& match) {
  if (!haveFile(wall::kWallFile)) return kFileProblem;
  // haveFile is also content with the control file alone, and then there is no data file to
  // rewrite.
  if (!wallFileExists(wall::kWallFile)) {
    complain("there is no liner " + std::to_string(number) + ": the wall holds 0");
    return kFileProblem;
  }
  std::optional<WallRecord> deleted;
  std::string problem;
  wall::rewriteDataFile(wall::kWallFile, wall::kWallTemporary, wall::kWallRecordSize,
                        [&](wall::RecordReader& old, wall::RecordWriter& next) {
                          const auto count = static_cast<int>(old.count());
                          // No early return here: the loop still copies each record, so the new
                          // file has the same contents. With 11 records and number 12, index ends
                          // at 11 and deleted stays empty.
                          if (number > count) {
                            problem = "there is no liner " + std::to_string(number) +
                                      ": the wall holds " + std::to_string(count);
                          }
                          int index = 0;
                          // The other liners keep their bytes.
                          for (auto image = old.next(); !image.empty(); image = old.next()) {
                            ++index;
                            if (index != number) {
                              next.put(image);
                              continue;
                            }
                            const WallRecord record =
                                wall::decodeWallRecord(image.first<wall::kWallRecordSize>());
                            const std::string text = plainText(record.liner.view());
                            // Compared with the plain text that list prints, case included, so
                            // TEXT can be taken from the listing.
                            if (match && text.find(*match) == std::string::npos) {
                              problem = "liner " + std::to_string(number) + " is now \"" + text +
                                        "\", which does not hold \"" + *match +
                                        "\": nothing deleted (list the wall again)";
                              // A liner that does not match must be put back, or it would be lost
                              // although the message says that nothing was deleted.
                              next.put(image);
                            } else {
                              deleted = record;
                            }
                          }
                        });
  if (!deleted) {
    complain(problem);
    return kFileProblem;
  }
  std::cout << "deleted " << number << ": " << plainText(deleted->name.view()) << "  "
            << plainText(deleted->liner.view()) << "\n";
  return 0;
}

int showTally(int top) {
  if (!haveFile(wall::kTallyFile)) return kFileProblem;
  const std::vector<UserTally> tallies = ranked(readTally());
  int rank = 1;
  for (const UserTally& t : tallies) {
    if (rank > top) break;
    std::cout << (rank < 10 ? " " : "") << rank << "  " << padded(plainText(t.name.view()), 30)
              << "  " << t.count << "\n";
    ++rank;
  }
  return 0;
}

int exportWall(Format format) {
  if (!haveFile(wall::kWallFile)) return kFileProblem;
  const std::vector<WallRecord> records = readWall();
  const std::vector<std::string> sources = linerSources(records);
  std::cout << (format == Format::kJson ? wallToJsonWithSources(records, sources)
                                        : wallToCsvWithSources(records, sources));
  return 0;
}

int exportTally(Format format) {
  if (!haveFile(wall::kTallyFile)) return kFileProblem;
  // Unlike showTally, this keeps the order of the file.
  const std::vector<UserTally> tallies = readTally();
  std::cout << (format == Format::kJson ? tallyToJson(tallies) : tallyToCsv(tallies));
  return 0;
}

int importWall(const std::string& path) {
  std::string problem;
  // The input is read and parsed in full before the wall is looked at, so a bad file ends here
  // with nothing created or changed.
  const std::optional<std::string> text = readInput(path, problem);
  if (!text) {
    complain(problem);
    return kFileProblem;
  }
  const WallImport imported = wallFromText(*text);
  if (!imported.error.empty()) {
    complain((path == "-" ? std::string("stdin") : path) + ": " + imported.error +
             "; the wall is unchanged");
    return kFileProblem;
  }
  if (!haveFile(wall::kWallFile)) return kFileProblem;
  std::size_t added = 0;
  // The choice is made inside the rewrite, against the records then on the wall, so a liner that a
  // door has just added is taken into account. added leaves the lambda by reference for the report
  // below.
  const std::size_t dropped = appendToWall([&](const std::vector<WallRecord>& records) {
    const std::vector<WallRecord> missing = missingFrom(records, imported.records);
    added = missing.size();
    return missing;
  });
  std::cout << "added " << added << (added == 1 ? " liner" : " liners");
  // An import of 11 liners of which 3 are missing from the wall gives added 3 and known 8.
  if (const std::size_t known = imported.records.size() - added; known > 0) {
    std::cout << " (" << known << (known == 1 ? " was" : " were") << " on the wall already)";
  }
  if (dropped > 0) std::cout << "; the oldest " << dropped << " made room";
  std::cout << "\n";
  return 0;
}

int writeBulletin() {
  if (!haveFile(wall::kTallyFile)) return kFileProblem;
  const wall::ControlSettings settings = readSettings();
  wall::BulletinRanking ranking;
  for (const UserTally& t : readTally(wall::kBulletinTallyFile)) ranking.insert(t);
  // Both names grow from one base: a BulPath of TOP gives TOP.ANS and TOP.ASC. They are filled
  // from the same ranking, so the two files agree.
  const std::string ansiName = settings.bulletinPath.str() + ".ANS";
  const std::string plainName = settings.bulletinPath.str() + ".ASC";
  wall::writeBulletinFile(ansiName, wall::bulletinFile(ranking, wall::BulletinMode::kAnsi));
  wall::writeBulletinFile(plainName, wall::bulletinFile(ranking, wall::BulletinMode::kPlain));
  std::cout << "wrote " << cp437ToUtf8(ansiName) << " and " << cp437ToUtf8(plainName)
            << (settings.bulletinPath.empty() ? " (KORVALI.CTL names no BulPath)" : "") << "\n";
  return 0;
}

}  // namespace korvali_wall
