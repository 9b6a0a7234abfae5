#pragma once
// What a ",auto" line finds out about the caller's terminal at connect,
// from the terminal's own answers: whether it speaks UTF-8 or CP437 (two
// cursor reports around a zero-width character: a UTF-8 terminal stays
// put, a CP437 one draws three glyphs), whether it is a CTerm-style BBS
// terminal (its answer to ESC[c), and its size (the cursor report after a
// move to 255,255, where the terminal stops it at its corner).
//
// TerminalProbe is a resumable byte machine over the caller's input:
// feeding a stream in pieces gives what feeding it whole gives. Answers
// are held in a bounded buffer; anything that is not a whole answer (a
// key, a half answer, junk) is dropped.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform::host {

enum class CallerCharset { kCp437, kUtf8 };

struct CursorReport {
  int row = 0;
  int column = 0;
  bool operator==(const CursorReport&) const = default;
};

class TerminalProbe {
 public:
  // The questions, all at once, so that one round trip answers them.
  static std::string questions();

  void feed(std::span<const std::uint8_t> bytes);
  // Every answer that can come has come (the third cursor report follows
  // the others on a terminal that answers in order).
  bool complete() const { return reports_ == kReports; }

  // The conclusion from what came: CP437 unless the two reports around
  // the zero-width character show a terminal that did not draw it, and
  // always CP437 for a CTerm answer.
  CallerCharset charset() const;
  bool cterm() const { return cterm_; }
  bool answered() const { return reports_ > 0 || cterm_; }
  int reportsMissing() const { return kReports - reports_; }
  // Rows and columns from the report at the corner; 0 when none came.
  int rows() const { return reports_ >= 3 ? report_[2].row : 0; }
  int columns() const { return reports_ >= 3 ? report_[2].column : 0; }

  // What puts the caller's screen back: the glyphs a CP437 terminal drew
  // erased and the cursor where it was.
  std::string cleanup() const;

 private:
  static constexpr int kReports = 3;
  static constexpr std::size_t kAnswerCap = 48;
  enum class State { kText, kEsc, kCsi };
  void answer(std::uint8_t final);

  State state_ = State::kText;
  char held_[kAnswerCap] = {};
  std::size_t length_ = 0;
  CursorReport report_[kReports];
  int reports_ = 0;
  bool cterm_ = false;
};

// After a probe that ended before every answer came (a slow link): the
// answers that come late are taken out of the caller's input, so that
// they never arrive as keys; every other byte passes, in order. A byte
// that may start an answer is held until the answer is whole or turns out
// to be something else, so a lone Esc waits for the next byte while the
// filter is on.
class LateAnswerFilter {
 public:
  // The cursor reports still owed; the filter is on until they have come
  // or it is stopped.
  void expect(int reports) { owed_ = reports; }
  bool on() const { return owed_ > 0; }
  void feed(std::span<const std::uint8_t> bytes, std::string& out);
  // Lets what is held go and turns the filter off.
  void stop(std::string& out);

 private:
  static constexpr std::size_t kHeldCap = 48;
  void release(std::string& out);

  int owed_ = 0;
  std::string held_;
};

// "UTF-8, 80x24, CTerm" and the like, for the sysop.
std::string describeCaller(CallerCharset charset, int columns, int rows, bool cterm,
                           const std::string& terminalType);

}  // namespace platform::host
