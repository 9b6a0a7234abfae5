#pragma once
// The top-writers bulletin: the ranking of the 30 highest tallies and the
// lines of its ANSI and plain forms.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "wall/records.h"

namespace wall {

enum class BulletinMode { kAnsi, kPlain };

inline constexpr std::size_t kRankedSlots = 30;

// Slots in descending order of count; among equal counts the record read
// later ranks higher; empty slots hold an empty name and a count of 0.
class BulletinRanking {
 public:
  void insert(const UserTally& tally);
  const UserTally& slot(std::size_t rank) const { return slots_[rank - 1]; }  // rank 1..30

 private:
  std::array<UserTally, kRankedSlots> slots_{};
};

// A number (as its decimal text) padded to width with "o".
std::string formatBulletinNumber(std::string_view digits, std::size_t width, BulletinMode mode);

// The name cut to 20 characters, padded with dots to 20 columns.
std::string bulletinNameField(std::string_view name, BulletinMode mode);

// The whole file: 23 lines, each ending in CR LF.
std::string bulletinFile(const BulletinRanking& ranking, BulletinMode mode);

}  // namespace wall
