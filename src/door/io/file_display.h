#pragma once
// Display files sent to the caller as they are (raw ANSI or plain text),
// with a "More [Y/n] >" pause after each screenful when paging is on. A
// screen may be kept as NAME.ANS and NAME.ASC side by side; the caller's
// mode picks one.

#include <string_view>

namespace door::files {
struct SharedTextFile;
}

namespace door::io {

enum class Paging : bool { kOff, kOn };

// Shows the file named exactly so, else NAME.ANS (ANSI callers only), else
// NAME.ASC; nothing and no message when none exists.
void showFile(std::string_view name, Paging paging);

// Sends the file's bytes; returns quietly when it cannot be opened or the
// carrier goes.
void showTextFile(std::string_view name, Paging paging);

// Opens the prepared file for reading, trying a few times in a row (the
// board or another node may hold it for a moment); true on success.
bool openDisplayFile(files::SharedTextFile& file);

}  // namespace door::io
