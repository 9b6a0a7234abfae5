/*
 * Turns the words of DOOR_DROP_LINE into choices and joins them with a descriptor number into a
 * line setting. parseDropLineWords does all the checking: dropLineProblem runs it just for its
 * complaint, while handedOverLine takes the parsed result. A choice the sysop left out stays unset
 * until handedOverLine falls back on the comm type.
 */
#include "door/core/drop_line.h"

#include "platform/dos/environment.h"

namespace door::core {

std::optional<DropLineWords> parseDropLineWords(std::string_view text, std::string* problem) {
  const auto fail = [problem](std::string why) -> std::optional<DropLineWords> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  DropLineWords words;
  if (text.empty()) return words;
  for (bool more = true; more;) {
    const std::size_t comma = text.find(',');
    // A comma promises another word, so "telnet," goes round again with an empty word and fails.
    // Only a wholly empty text passes, by the return above.
    more = comma != std::string_view::npos;
    const std::string_view word = text.substr(0, comma);
    if (more) text.remove_prefix(comma + 1);
    if (word == "telnet" || word == "plain") {
      // The optional has a value after either word, since "plain" stores false; "plain,telnet" and
      // "telnet,telnet" both end here.
      if (words.telnet) return fail("\"telnet\" and \"plain\" go once, and not together");
      words.telnet = word == "telnet";
    } else if (word == "utf8" || word == "cp437" || word == "auto") {
      if (!words.charset.empty()) return fail("one of \"utf8\", \"cp437\" and \"auto\" at most");
      words.charset = word;
    } else {
      return fail("\"" + std::string(word) + "\" is not telnet, plain, utf8, cp437 or auto");
    }
  }
  return words;
}

std::string handedOverLine(int handle, bool commTypeTelnet, const DropLineWords& words) {
  std::string line = "fd:" + std::to_string(handle);
  // A stored false beats the comm type: handle 5 with comm type telnet and the words "plain,utf8"
  // gives "fd:5,utf8".
  if (words.telnet.value_or(commTypeTelnet)) line += ",telnet";
  if (!words.charset.empty()) line += "," + words.charset;
  return line;
}

std::optional<std::string> dropLineProblem() {
  const auto value = platform::dos::environment("DOOR_DROP_LINE");
  if (!value) return std::nullopt;
  std::string problem;
  if (parseDropLineWords(*value, &problem)) return std::nullopt;
  return "drop line \"" + *value + "\": " + problem;
}

}  // namespace door::core
