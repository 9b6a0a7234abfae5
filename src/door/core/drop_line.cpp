#include "door/core/drop_line.h"

#include "platform/host/settings.h"

namespace door::core {

std::optional<DropLineWords> parseDropLineWords(std::string_view text, std::string* problem) {
  const auto fail = [problem](std::string why) -> std::optional<DropLineWords> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  DropLineWords words;
  bool utf8Seen = false;
  if (text.empty()) return words;
  for (bool more = true; more;) {
    const std::size_t comma = text.find(',');
    more = comma != std::string_view::npos;
    const std::string_view word = text.substr(0, comma);
    if (more) text.remove_prefix(comma + 1);
    if (word == "telnet" || word == "plain") {
      if (words.telnet) return fail("\"telnet\" and \"plain\" go once, and not together");
      words.telnet = word == "telnet";
    } else if (word == "utf8") {
      if (utf8Seen) return fail("\"utf8\" twice");
      utf8Seen = true;
      words.utf8 = true;
    } else {
      return fail("\"" + std::string(word) + "\" is not telnet, plain or utf8");
    }
  }
  return words;
}

std::string handedOverLine(int handle, bool commTypeTelnet, const DropLineWords& words) {
  std::string line = "fd:" + std::to_string(handle);
  if (words.telnet.value_or(commTypeTelnet)) line += ",telnet";
  if (words.utf8) line += ",utf8";
  return line;
}

std::optional<std::string> dropLineProblem() {
  const auto value = platform::host::setting("DOOR_DROP_LINE", "drop-line");
  if (!value) return std::nullopt;
  std::string problem;
  if (parseDropLineWords(*value, &problem)) return std::nullopt;
  return "drop line \"" + *value + "\": " + problem;
}

}  // namespace door::core
