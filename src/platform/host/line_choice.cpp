/*
 * Parses a line setting from the back to the front: the options are peeled off the end first, then
 * the remainder is matched as a whole word or by its prefix. Failures in parseLineChoice leave
 * through fail, so a half-filled choice is never returned. No host is looked up and no device
 * opened here; host, port and path stay text for the opener.
 */
#include "platform/host/line_choice.h"

#include <charconv>

namespace platform::host {
namespace {

// HOST:PORT (HOST may be empty, or an IPv6 address in brackets); on a
// failure, what is wrong. Port 0 is for listening only: the host picks a
// free port, which the waiting screen shows.
std::optional<std::string> splitHostPort(std::string_view rest, LineChoice& choice) {
  const bool listening = choice.type == LineChoice::Type::kListen;
  // The last colon splits, since an IPv6 host has colons of its own: "[::1]:23" gives "[::1]" and
  // "23".
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon + 1 >= rest.size())
    return "no :PORT after the host (HOST:PORT)";
  std::string_view host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string_view port = rest.substr(colon + 1);
  unsigned long number = 0;
  const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // On overflow from_chars still moves ptr past all the digits, so a port of thirty digits passes
  // here and is reported as out of range, while "80x" and "-1" are not numbers.
  if (ptr != port.data() + port.size() ||
      (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
    return "the port \"" + std::string(port) + "\" is not a number";
  }
  // ec has to be tested too: after an overflow number is still 0, which a listening line would
  // accept.
  const bool inRange = ec == std::errc{} && number <= 65535 && (number >= 1 || listening);
  if (!inRange) {
    return "the port " + std::string(port) + " is outside " + (listening ? "0" : "1") + "..65535";
  }
  choice.host = std::string(host);
  choice.port = std::string(port);
  return std::nullopt;
}

}  // namespace

std::optional<LineChoice> parseLineChoice(std::string_view text, std::string* problem) {
  const auto fail = [problem](std::string why) -> std::optional<LineChoice> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  LineChoice choice;
  constexpr std::string_view kTelnetSuffix = ",telnet";
  struct CharsetSuffix {
    std::string_view text;
    Utf8 utf8;
  };
  constexpr CharsetSuffix kCharsets[] = {
      {",utf8", Utf8::kOn}, {",cp437", Utf8::kOff}, {",auto", Utf8::kAuto}};
  bool charsetGiven = false;
  // Goes round until a pass removes nothing, which is what makes the order free:
  // "tcp:h:23,telnet,utf8" loses ",utf8" in the first pass and ",telnet" in the second. A second
  // ",telnet" stays in the text and spoils the port.
  for (bool more = true; more;) {
    more = false;
    if (choice.telnet == Telnet::kOff && text.ends_with(kTelnetSuffix)) {
      choice.telnet = Telnet::kOn;
      text.remove_suffix(kTelnetSuffix.size());
      more = true;
    }
    for (const CharsetSuffix& c : kCharsets) {
      if (!text.ends_with(c.text)) continue;
      // The same charset twice is refused as well.
      if (charsetGiven) return fail("one of \",utf8\", \",cp437\" and \",auto\" at most");
      charsetGiven = true;
      choice.utf8 = c.utf8;
      text.remove_suffix(c.text.size());
      more = true;
    }
  }
  const bool socketish =
      text.starts_with("tcp:") || text.starts_with("listen:") || text.starts_with("fd:");
  if (choice.telnet == Telnet::kOn && !socketish) {
    return fail("\",telnet\" goes only with a socket (fd:, tcp:, listen:)");
  }
  if (text == "stdio") {
    choice.type = LineChoice::Type::kStdio;
  } else if (text == "pty") {
    choice.type = LineChoice::Type::kPty;
  } else if (text.starts_with("fd:")) {
    choice.type = LineChoice::Type::kFd;
    const std::string_view n = text.substr(3);
    const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), choice.fd);
    // "fd:-1" parses as an int, hence the sign test; "fd:3x" stops short of the end.
    if (n.empty() || ec != std::errc{} || ptr != n.data() + n.size() || choice.fd < 0) {
      return fail("fd: needs a descriptor number (fd:3)");
    }
  } else if (text.starts_with("tcp:")) {
    choice.type = LineChoice::Type::kTcp;
    if (auto why = splitHostPort(text.substr(4), choice)) return fail(*why);
    // "tcp::23" and "tcp:[]:23" both end up here with an empty host, which only listen: may have.
    if (choice.host.empty()) return fail("tcp: needs a host (tcp:HOST:PORT)");
  } else if (text.starts_with("listen:")) {
    choice.type = LineChoice::Type::kListen;
    if (auto why = splitHostPort(text.substr(7), choice)) return fail(*why);
  } else if (text.starts_with("tty:")) {
    choice.type = LineChoice::Type::kTty;
    if (text.size() == 4) return fail("tty: needs the device's path (tty:/dev/ttyS0)");
    choice.path = std::string(text.substr(4));
  } else {
    return fail(
        "not a line (stdio, fd:N, tcp:HOST:PORT, listen:HOST:PORT, tty:PATH, pty;"
        " sockets take ,telnet, every line ,utf8, ,cp437 or ,auto)");
  }
  return choice;
}

}  // namespace platform::host
