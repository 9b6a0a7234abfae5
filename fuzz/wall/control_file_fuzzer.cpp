// Any bytes as KORVALI.CTL: never crashes, values stay in their shapes, and
// feeding in two pieces gives what feeding whole gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "wall/control_file.h"

namespace {

bool same(const wall::ControlSettings& a, const wall::ControlSettings& b) {
  return a.leftBracket == b.leftBracket && a.rightBracket == b.rightBracket &&
         a.makeBulletin == b.makeBulletin && a.bulletinPath == b.bulletinPath &&
         a.colour1 == b.colour1 && a.colour2 == b.colour2 && a.colour3 == b.colour3;
}

// An unset colour passes; any other must start with '|' and have at most two characters after it,
// so "|07" passes and "|123" does not.
bool colourShape(const base::Text& colour) {
  return colour.empty() || (colour[0] == '|' && colour.size() <= 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  wall::ControlFileReader whole;
  whole.feed(bytes);
  whole.finish();

  // The first byte picks the cut and is still part of the file. Modulo size + 1 lets either piece
  // be empty: with 4 bytes and a first byte of 9, the cut is 4.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  wall::ControlFileReader pieces;
  pieces.feed(bytes.first(cut));
  pieces.feed(bytes.subspan(cut));
  pieces.finish();

  const wall::ControlSettings& s = whole.settings();
  // Once both readers agree, the shape checks below on the whole reading hold for the split one
  // too.
  if (!same(s, pieces.settings())) std::abort();
  if (s.leftBracket.size() > 1 || s.rightBracket.size() > 1) std::abort();
  if (!colourShape(s.colour1) || !colourShape(s.colour2) || !colourShape(s.colour3)) std::abort();
  if (s.bulletinPath.size() > 255 - 8) std::abort();
  return 0;
}
