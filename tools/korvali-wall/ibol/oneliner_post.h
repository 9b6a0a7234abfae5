#pragma once
// The body of a shared-wall post: "Author: <name>", "Source: <board>",
// then one to ten "Oneliner: <text>" lines, between the kludge lines
// (^A...) and the tear and origin lines, every line ending in CR.

#include <optional>
#include <string>
#include <string_view>

#include "ibol/ftn_address.h"

namespace ibol {

inline constexpr std::string_view kPostTo = "IBBS1LINE";
inline constexpr std::string_view kPostSubject = "InterBBS Oneliner";
inline constexpr std::size_t kMaxOnelinerLines = 10;

struct Post {
  std::string author;
  std::string source;
  // The Oneliner lines joined with one blank, each without its outer blanks.
  std::string text;
  bool utf8 = false;  // a CHRS kludge named UTF-8
  std::optional<FtnAddress> msgidAddress;
  std::optional<FtnAddress> originAddress;
};

struct PostRead {
  Post post;
  std::string error;  // empty when the body is a post
};

// Any bytes. Lines end in CR, LF or CR LF; keys are matched without regard
// to case; lines past the tenth Oneliner are left out. A post without an
// Author, a Source or any Oneliner text is malformed, and the error says
// which.
PostRead parsePost(std::string_view body);

struct PostToWrite {
  std::string author;
  std::string source;
  std::string text;
  FtnAddress address;
  std::string msgidSerial;  // eight hex digits
  std::string tearLine;     // after "--- "
};

// The body as the scanner exports it, every line ending in CR.
std::string buildPostBody(const PostToWrite& post);

}  // namespace ibol
