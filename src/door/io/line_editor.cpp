#include "door/io/line_editor.h"

namespace door::io {
namespace {

constexpr std::string_view kRubOut = "\x08 \x08";

}  // namespace

LineEditor::LineEditor(const base::Text& text, std::uint8_t maxLength)
    : text_(text), maxLength_(maxLength) {
  text_.truncate(maxLength_);
}

std::string_view LineEditor::feed(std::uint8_t key) {
  if (finished()) return {};
  switch (key) {
    case kKeyEnter:
      state_ = State::kEntered;
      return {};
    case kKeyEscape:
      state_ = State::kEscaped;
      text_.clear();
      return {};
    case kKeyBackspace:
    case kKeyDelete:
      if (text_.empty()) return {};
      text_.pop_back();
      return kRubOut;
    default:
      break;
  }
  // Control bytes would reach every later reader of the line (form feed,
  // bell, line feed), so they are neither stored nor echoed.
  if (key < 32) return {};
  if (text_.size() >= maxLength_) return {};
  echo_[0] = static_cast<char>(key);
  text_.push_back(echo_[0]);
  return {echo_, 1};
}

}  // namespace door::io
