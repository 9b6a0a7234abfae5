#pragma once
// The line editor under readLine as a resumable machine: keys go in one at a
// time, each step says what to echo and whether the line is finished.

#include <cstdint>
#include <string_view>

#include "base/counted_string.h"

namespace door::io {

inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEscape = 27;
inline constexpr std::uint8_t kKeyDelete = 127;  // what many terminals send for Backspace

class LineEditor {
 public:
  enum class State : std::uint8_t { kEditing, kEntered, kEscaped };

  // The text is cut to maxLength first; editing continues after it.
  LineEditor(const base::Text& text, std::uint8_t maxLength);

  // Applies one key and returns the echo for it (empty when nothing is
  // shown). Keys after the line is finished are ignored.
  std::string_view feed(std::uint8_t key);

  State state() const { return state_; }
  bool finished() const { return state_ != State::kEditing; }
  // The edited text; empty after Esc.
  const base::Text& text() const { return text_; }

 private:
  base::Text text_;
  std::uint8_t maxLength_;
  State state_ = State::kEditing;
  char echo_[1] = {0};
};

}  // namespace door::io
