#pragma once
// The texts of the wall's screen, built from the sysop's settings; colour
// codes in them are translated when they are written.

#include <cstdint>
#include <string>
#include <string_view>

#include "wall/control_file.h"
#include "wall/records.h"

namespace wall {

// The built-in design's frame lines, 79 columns each.
std::string frameTop();
std::string frameMiddle();
std::string frameBottom();
std::string framePrompt();

// The liner, then colour3 and n dots when n is 1 or more.
std::string fillDots(std::string_view liner, int n, const ControlSettings& settings);

// A tally as a five-place counter whose empty places and zero digits are "o".
std::string formatWallCount(std::int16_t value, const ControlSettings& settings);

// One line of the wall for a record.
std::string wallLine(const WallRecord& record, const ControlSettings& settings);

// The caller who has saved the most liners; on a tie the earliest record.
class FanaticPick {
 public:
  void consider(const UserTally& tally);
  bool chosen() const { return chosen_; }
  // "NoBody" until a record with a count above 0 is seen.
  std::string_view name() const { return chosen_ ? name_.view() : std::string_view("NoBody"); }
  std::int16_t count() const { return count_; }

 private:
  base::CountedString<30> name_;
  std::int16_t count_ = 0;
  bool chosen_ = false;
};

std::string fanaticLine(std::string_view name, std::int16_t count, const ControlSettings& settings);

// The banner inside the upper frame: the program's name and version.
std::string bannerText();
std::string questionText(const ControlSettings& settings);
std::string anonymityQuestionText(const ControlSettings& settings);
std::string goodbyeText(const ControlSettings& settings);

}  // namespace wall
