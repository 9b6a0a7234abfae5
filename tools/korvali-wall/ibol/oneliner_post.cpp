/*
 * Translates between the body of a shared-wall post and its parts. parsePost walks the bytes once,
 * line by line, passing each line through keyed or originAddress, and judges what is missing only
 * after the last line. buildPostBody writes the same keys back, and formats the address once so
 * that the MSGID and origin lines agree.
 */
#include "ibol/oneliner_post.h"

#include <cctype>

namespace ibol {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // tolower needs a value that fits an unsigned char; a negative char, as a CP437 byte can be,
    // would be undefined.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of "Key: value" when line has that key.
std::optional<std::string_view> keyed(std::string_view line, std::string_view key) {
  // No value means another key; an empty view means the key had nothing after it. The view points
  // into line.
  if (!startsWithNoCase(line, key)) return std::nullopt;
  return trimmed(line.substr(key.size()));
}

// The address in the last "(...)" of an origin line.
std::optional<FtnAddress> originAddress(std::string_view line) {
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // Searching back from the last ')' passes earlier brackets: "My (old) board (1:2/3)" gives
  // "1:2/3".
  const std::size_t open = line.rfind('(', close);
  if (open == std::string_view::npos) return std::nullopt;
  return parseFtnAddress(trimmed(line.substr(open + 1, close - open - 1)));
}

}  // namespace

PostRead parsePost(std::string_view body) {
  PostRead read;
  Post& post = read.post;
  bool haveAuthor = false;
  bool haveSource = false;
  std::size_t liners = 0;
  while (!body.empty()) {
    const std::size_t end = body.find_first_of("\r\n");
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    // The LF of a CR LF pair shows up as an empty line and is dropped here.
    if (line.empty()) continue;
    if (line.front() == '\x01') {
      const std::string_view kludge = line.substr(1);
      if (const auto id = keyed(kludge, "MSGID:")) {
        post.msgidAddress = parseFtnAddress(id->substr(0, id->find(' ')));
      } else if (const auto chrs = keyed(kludge, "CHRS:")) {
        post.utf8 = startsWithNoCase(*chrs, "UTF-8") || startsWithNoCase(*chrs, "UTF8");
      }
      continue;
    }
    if (line.starts_with(" * Origin:")) {
      post.originAddress = originAddress(line);
      continue;
    }
    if (const auto author = keyed(line, "Author:")) {
      // The first Author line wins, even an empty one; Source works the same way.
      if (!haveAuthor) post.author = std::string(*author);
      haveAuthor = true;
    } else if (const auto source = keyed(line, "Source:")) {
      if (!haveSource) post.source = std::string(*source);
      haveSource = true;
    } else if (const auto text = keyed(line, "Oneliner:")) {
      // Empty lines count towards the ten as well, so liners tells "only empty" from "no" Oneliner
      // line below.
      if (liners++ >= kMaxOnelinerLines || text->empty()) continue;
      if (!post.text.empty()) post.text += ' ';
      post.text += *text;
    }
  }
  if (post.author.empty()) {
    read.error = haveAuthor ? "an empty Author line" : "no Author line";
  } else if (post.source.empty()) {
    read.error = haveSource ? "an empty Source line" : "no Source line";
  } else if (post.text.empty()) {
    read.error = liners > 0 ? "only empty Oneliner lines" : "no Oneliner line";
  }
  return read;
}

std::string buildPostBody(const PostToWrite& post) {
  const std::string address = formatFtnAddress(post.address);
  std::string body;
  body += "\x01MSGID: " + address + " " + post.msgidSerial + "\r";
  // The literal is split because "\x01C" would read the C as a third hex digit; the M of MSGID is
  // no hex digit.
  body +=
      "\x01"
      "CHRS: CP437 2\r";
  body += "Author: " + post.author + "\r";
  body += "Source: " + post.source + "\r";
  body += "Oneliner: " + post.text + "\r";
  body += "--- " + post.tearLine + "\r";
  body += " * Origin: " + post.source + " (" + address + ")\r";
  return body;
}

}  // namespace ibol
