/*
 * Turns the control file's bytes into settings: feed collects a line, endLine applies it and
 * empties the buffer. The caller has to call finish after the last piece, or a last line without a
 * line end is lost. When a key appears twice, the later line wins.
 */
#include "wall/control_file.h"

#include "base/control_chars.h"
namespace wall {
namespace {

using base::kCr;
using base::kCtrlZ;
using base::kLf;

// The characters from 1-based position `from` for at most `count`
// characters; empty when the line is shorter.
std::string_view at(std::string_view line, std::size_t from, std::size_t count) {
  // Keeps substr from throwing on a start past the end; a key without a value thus yields an empty
  // text.
  if (line.size() < from) return {};
  return line.substr(from - 1, count);
}

base::Text pipeColour(std::string_view line) {
  // Color1 followed by any one character and 15 gives |15; with no digits only the bar is left.
  base::Text colour("|");
  colour.append(at(line, 8, 2));
  return colour;
}

}  // namespace

void applyControlLine(ControlSettings& settings, std::string_view line) {
  if (line.starts_with("Bracketr")) {
    settings.rightBracket = at(line, 10, 1);
  } else if (line.starts_with("Bracketl")) {
    settings.leftBracket = at(line, 10, 1);
  } else if (line.starts_with("MakeBul")) {
    settings.makeBulletin = at(line, 9, 1) == "Y";
  } else if (line.starts_with("BulPath")) {
    settings.bulletinPath = at(line, 9, std::string_view::npos);
  } else if (line.starts_with("Color1")) {
    settings.colour1 = pipeColour(line);
  } else if (line.starts_with("Color2")) {
    settings.colour2 = pipeColour(line);
  } else if (line.starts_with("Color3")) {
    settings.colour3 = pipeColour(line);
  }
}

void ControlFileReader::feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (ended_) return;
    const auto c = static_cast<char>(byte);
    const bool wasAfterCr = afterCr_;
    afterCr_ = false;
    if (c == kCtrlZ) {
      // Must come before ended_ is set, since finish does nothing after that.
      finish();
      ended_ = true;
    } else if (c == kCr) {
      endLine();
      afterCr_ = true;
    } else if (c == kLf) {
      // The CR has already ended this line; a second endLine would apply an empty one.
      if (!wasAfterCr) endLine();
    } else {
      line_.push_back(c);  // past 255 characters the rest of the line is dropped
      lineOpen_ = true;
    }
  }
}

void ControlFileReader::finish() {
  if (!ended_ && lineOpen_) endLine();
}

void ControlFileReader::endLine() {
  applyControlLine(settings_, line_.view());
  line_.clear();
  lineOpen_ = false;
}

}  // namespace wall
