#pragma once
// KORVALI.CTL: the sysop's settings, one per line, each recognised by its
// leading characters (case matters) with the value taken by position.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/counted_string.h"

namespace wall {

struct ControlSettings {
  base::Text rightBracket;
  base::Text leftBracket;
  bool makeBulletin = false;
  base::Text bulletinPath;
  base::Text colour1;
  base::Text colour2;
  base::Text colour3;
};

// Applies one line (without its line end) to the settings; a line that
// matches no key changes nothing.
void applyControlLine(ControlSettings& settings, std::string_view line);

// Splits the file's bytes into lines and applies each. Lines end at CR LF,
// a lone CR or a lone LF; Ctrl-Z ends the file; a line keeps its first 255
// characters. Bytes may arrive in pieces of any size.
class ControlFileReader {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  // The end of the file: applies a last line that had no line end.
  void finish();
  const ControlSettings& settings() const { return settings_; }

 private:
  void endLine();

  ControlSettings settings_;
  base::Text line_;
  bool lineOpen_ = false;  // characters of an unfinished line were seen
  bool afterCr_ = false;   // the previous byte was a CR: an LF now is part of it
  bool ended_ = false;     // Ctrl-Z was seen
};

}  // namespace wall
