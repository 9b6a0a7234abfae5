#include "platform/host/terminal_probe.h"

#include <algorithm>
#include <string_view>

namespace platform::host {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
// CTerm answers ESC[c with "CTerm" spelt in decimal, then its version.
constexpr std::string_view kCtermAnswer = "=67;84;101;114;109";
constexpr int kLargestCoordinate = 9999;

std::string moveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// "row;column" with nothing else; false for anything more or less.
bool parseReport(std::string_view text, CursorReport& report) {
  int numbers[2] = {0, 0};
  int index = 0;
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      numbers[index] = std::min(kLargestCoordinate, numbers[index] * 10 + (c - '0'));
      digits = true;
    } else if (c == ';' && index == 0 && digits) {
      index = 1;
      digits = false;
    } else {
      return false;
    }
  }
  if (index != 1 || !digits || numbers[0] < 1 || numbers[1] < 1) return false;
  report = {numbers[0], numbers[1]};
  return true;
}

}  // namespace

std::string TerminalProbe::questions() {
  // Cursor saved (for a terminal that reports nothing), report, a
  // zero-width no-break space in UTF-8, report, device attributes, the
  // far corner, report.
  // (both ways of saving it: terminals know one or the other)
  return "\0337\x1b[s\x1b[6n\xef\xbb\xbf\x1b[6n\x1b[c\x1b[255;255H\x1b[6n";
}

void TerminalProbe::feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    switch (state_) {
      case State::kText:
        // Keys typed meanwhile and stray bytes are not the door's yet.
        if (b == kEscape) state_ = State::kEsc;
        break;
      case State::kEsc:
        state_ = b == '[' ? State::kCsi : (b == kEscape ? State::kEsc : State::kText);
        length_ = 0;
        break;
      case State::kCsi:
        if (b >= 0x40 && b <= 0x7E) {
          answer(b);
          state_ = State::kText;
        } else if (b == kEscape) {
          state_ = State::kEsc;  // a half answer, then a new one
        } else if (b < 0x20 || b > 0x3F || length_ == kAnswerCap) {
          state_ = State::kText;  // not an answer, or too long for one
        } else {
          held_[length_++] = static_cast<char>(b);
        }
        break;
    }
  }
}

void TerminalProbe::answer(std::uint8_t final) {
  const std::string_view text(held_, length_);
  if (final == 'R') {
    CursorReport report;
    if (reports_ < kReports && parseReport(text, report)) report_[reports_++] = report;
  } else if (final == 'c') {
    if (text.starts_with(kCtermAnswer) &&
        (text.size() == kCtermAnswer.size() || text[kCtermAnswer.size()] == ';')) {
      cterm_ = true;
    }
  }
}

CallerCharset TerminalProbe::charset() const {
  if (cterm_ || reports_ < 2) return CallerCharset::kCp437;
  // A UTF-8 terminal takes the three bytes as one character: none wide,
  // or one column where it gives the character a width.
  const CursorReport& before = report_[0];
  const CursorReport& after = report_[1];
  const bool stayed = after.row == before.row && after.column - before.column >= 0 &&
                      after.column - before.column <= 1;
  return stayed ? CallerCharset::kUtf8 : CallerCharset::kCp437;
}

std::string TerminalProbe::cleanup() const {
  if (reports_ == 0) return "\0338\x1b[u\x1b[K";
  const CursorReport& before = report_[0];
  std::string out = moveTo(before.row, before.column);
  if (reports_ == 1) {
    out += "\x1b[K";
  } else {
    const CursorReport& after = report_[1];
    if (after.row == before.row) {
      if (after.column == before.column) return out;  // nothing was drawn
      // What moved the cursor is blanked, one space a column.
      out.append(static_cast<std::size_t>(std::clamp(after.column - before.column, 0, 3)), ' ');
    } else {
      out += "\x1b[K" + moveTo(after.row, after.column) + "\x1b[1K";
    }
    out += moveTo(before.row, before.column);
  }
  return out;
}

void LateAnswerFilter::release(std::string& out) {
  out += held_;
  held_.clear();
}

void LateAnswerFilter::stop(std::string& out) {
  release(out);
  owed_ = 0;
}

void LateAnswerFilter::feed(std::span<const std::uint8_t> bytes, std::string& out) {
  for (const std::uint8_t b : bytes) {
    if (!on()) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    const char c = static_cast<char>(b);
    if (held_.empty()) {
      if (b == kEscape) {
        held_.push_back(c);
      } else {
        out.push_back(c);
      }
      continue;
    }
    if (held_.size() == 1) {
      held_.push_back(c);
      if (b != '[') release(out);
      continue;
    }
    const bool parameter = (b >= '0' && b <= '9') || b == ';' || b == '?' || b == '=';
    if (parameter && held_.size() < kHeldCap) {
      held_.push_back(c);
      continue;
    }
    const std::string_view inside = std::string_view(held_).substr(2);
    CursorReport report;
    if (b == 'R' && parseReport(inside, report)) {
      held_.clear();
      --owed_;
    } else if (b == 'c' && !inside.empty() && (inside[0] == '?' || inside[0] == '=')) {
      held_.clear();  // a late answer to ESC[c
    } else {
      held_.push_back(c);
      release(out);
    }
  }
}

std::string describeCaller(CallerCharset charset, int columns, int rows, bool cterm,
                           const std::string& terminalType) {
  std::string out = charset == CallerCharset::kUtf8 ? "UTF-8" : "CP437";
  if (columns > 0 && rows > 0) out += ", " + std::to_string(columns) + "x" + std::to_string(rows);
  if (cterm) out += ", CTerm";
  if (!terminalType.empty()) out += ", " + terminalType;
  return out;
}

}  // namespace platform::host
