#pragma once
// The sysop's file prompts on the status bar's rows: a name typed at the
// local keyboard, then the file typed to the caller or sent with the
// transfer command. The caller sees nothing of the prompt.

#include <string_view>

#include "base/counted_string.h"
#include "door/core/bar_pages.h"

namespace door::core {

// The most characters the sysop can type into a prompt.
inline constexpr std::size_t kPromptLength = 76;
using PromptText = base::CountedString<kPromptLength>;

inline constexpr std::string_view kTypeFileTitle =
    "[ ^Enter Path & Name On File To Type Or ESC To Quit^ ]";
inline constexpr std::string_view kSendFileTitle =
    "[ ^Enter Path & Name On File To Zend Or ESC To Quit^ ]";

// The two bar lines of a prompt: the title centred in a rule, and the
// field of 76 dots.
BarLines promptLines(std::string_view title);

// Draws the prompt and reads a name straight from the local keyboard (no
// watchdogs, no sysop keys, nothing from the caller) until Enter or Esc;
// Esc gives an empty name. The bar shows its page again afterwards.
PromptText readPromptName(std::string_view title);

// Alt+T: a file shown to the caller with More pauses.
void typeFilePrompt();
// Alt+Z: a file handed to the send-file command.
void sendFilePrompt();

}  // namespace door::core
