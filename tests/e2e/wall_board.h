#pragma once
// A board directory for whole-program runs of the wall: the node's drop
// file, KORVALI.CTL and the data files, built byte by byte here so that the
// expectations do not come from the program's own codecs.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace wall_test {

struct Liner {
  std::string name;
  std::string liner;
  int times = 0;
  bool operator==(const Liner&) const = default;
};

struct Tally {
  std::string name;
  int count = 0;
  bool operator==(const Tally&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Liner& l) {
  return out << "{\"" << l.name << "\", \"" << l.liner << "\", " << l.times << "}";
}
inline std::ostream& operator<<(std::ostream& out, const Tally& t) {
  return out << "{\"" << t.name << "\", " << t.count << "}";
}

// A counted string: its length byte, its characters, zeros after them.
inline void putCounted(std::string& image, std::size_t offset, std::string_view text) {
  image[offset] = static_cast<char>(text.size());
  std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

inline void putInt16(std::string& image, std::size_t offset, int value) {
  const auto bits = static_cast<std::uint16_t>(value);
  image[offset] = static_cast<char>(bits & 0xFF);
  image[offset + 1] = static_cast<char>(bits >> 8);
}

inline int getInt16(std::string_view image, std::size_t offset) {
  const auto lo = static_cast<std::uint8_t>(image[offset]);
  const auto hi = static_cast<std::uint8_t>(image[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

// 94 bytes: name (CountedString 30), liner (CountedString 60), times.
inline std::string wallRecordBytes(const Liner& l) {
  std::string image(94, '\0');
  putCounted(image, 0, l.name);
  putCounted(image, 31, l.liner);
  putInt16(image, 92, l.times);
  return image;
}

// 33 bytes: name (CountedString 30), count.
inline std::string tallyBytes(const Tally& t) {
  std::string image(33, '\0');
  putCounted(image, 0, t.name);
  putInt16(image, 31, t.count);
  return image;
}

inline std::string wallFileBytes(const std::vector<Liner>& wall) {
  std::string bytes;
  for (const auto& l : wall) bytes += wallRecordBytes(l);
  return bytes;
}

inline std::string tallyFileBytes(const std::vector<Tally>& tallies) {
  std::string bytes;
  for (const auto& t : tallies) bytes += tallyBytes(t);
  return bytes;
}

inline std::vector<Liner> parseWall(std::string_view bytes) {
  std::vector<Liner> wall;
  for (std::size_t at = 0; at + 94 <= bytes.size(); at += 94) {
    const std::string_view r = bytes.substr(at, 94);
    wall.push_back({std::string(r.substr(1, static_cast<std::uint8_t>(r[0]))),
                    std::string(r.substr(32, static_cast<std::uint8_t>(r[31]))), getInt16(r, 92)});
  }
  return wall;
}

inline std::vector<Tally> parseTallies(std::string_view bytes) {
  std::vector<Tally> tallies;
  for (std::size_t at = 0; at + 33 <= bytes.size(); at += 33) {
    const std::string_view r = bytes.substr(at, 33);
    tallies.push_back({std::string(r.substr(1, static_cast<std::uint8_t>(r[0]))), getInt16(r, 31)});
  }
  return tallies;
}

class WallBoard {
 public:
  // A caller on node 0 in local mode (no board configuration file).
  void writeDrop(std::string_view userName, bool ansi = false, int minutesLeft = 60) const {
    std::string drop(742, '\0');
    putCounted(drop, 0, userName);
    putInt16(drop, 355, minutesLeft);
    drop[357] = ansi ? 1 : 0;
    drop[421] = 1;  // local
    dir.write("PCEDOOR.DA0", drop);
  }
  void writeControl(std::string_view text) const { dir.write("KORVALI.CTL", text); }
  void writeWall(const std::vector<Liner>& wall) const {
    dir.write("WALLREC.DAT", wallFileBytes(wall));
  }
  void writeTallies(const std::vector<Tally>& t) const {
    dir.write("USERREC.DAT", tallyFileBytes(t));
  }

  std::string wallBytes() const { return dir.read("WALLREC.DAT"); }
  std::string tallyFileBytesOnDisk() const { return dir.read("USERREC.DAT"); }
  std::vector<Liner> wall() const { return parseWall(wallBytes()); }
  std::vector<Tally> tallies() const { return parseTallies(tallyFileBytesOnDisk()); }

  // Runs the wall with the keys typed at the local keyboard; the console's
  // transcript comes back as out.
  test_support::ProgramResult run(std::string_view keys) const {
    return test_support::runProgram(test_support::builtProgram("src/app/korvali"), {},
                                    {"PCEXPRESS"}, dir.path(), keys,
                                    test_support::Milliseconds(20000));
  }

  test_support::TempDir dir;
};

}  // namespace wall_test
