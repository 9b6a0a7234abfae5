#pragma once
// What the sysop says of the line a DOOR32.SYS hands over (the setting
// DOOR_DROP_LINE, or --drop-line=WORDS): comma-separated words
//   telnet   the handle speaks telnet, whatever the comm type says
//   plain    it carries the caller's bytes as they are (a bridge that has
//            taken telnet off already), even with comm type 2
//   utf8     the caller's terminal speaks UTF-8
//   cp437    it speaks CP437 (as without a word)
//   auto     ask the terminal at connect (the line's ",auto")
// "telnet" and "plain" exclude each other, and so do the last three; each
// word may come once.

#include <optional>
#include <string>
#include <string_view>

namespace door::core {

struct DropLineWords {
  std::optional<bool> telnet;  // nothing: as the comm type says
  std::string charset;         // "utf8", "cp437", "auto" or empty
};

// Nothing when a word is unknown or clashes; problem then says which.
std::optional<DropLineWords> parseDropLineWords(std::string_view text, std::string* problem);

// The line setting for the handed-over descriptor: "fd:N", then ",telnet"
// and the charset word (",utf8") as the comm type and the words say.
std::string handedOverLine(int handle, bool commTypeTelnet, const DropLineWords& words);

// The setting's value and what is wrong with it, checked before anything
// starts ("drop line \"telnt\": ..."); nothing when it is fine or unset.
std::optional<std::string> dropLineProblem();

}  // namespace door::core
