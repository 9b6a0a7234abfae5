#pragma once
// IBOL.CFG: the board's settings for the shared wall, "Key=Value" lines
// (keys without regard to case; blank lines and lines starting with '#'
// or ';' are comments).
//
//   Area=    the stored-message area's directory (required)
//   Tag=     the echo area's tag (default FSX_DAT)
//   Board=   this board's name, the Source of its posts (required)
//   Address= this board's FTN address, zone:net/node[.point] (required)
//   Twits=   a file of names and boards to leave out, one a line

#include <optional>
#include <string>
#include <string_view>

#include "ibol/ftn_address.h"

namespace ibol {

inline constexpr std::string_view kDefaultTag = "FSX_DAT";
// The origin line holds the board's name and address in 79 columns.
inline constexpr std::size_t kMaxBoardName = 50;

struct IbolConfig {
  std::string area;
  std::string tag{kDefaultTag};
  std::string board;
  FtnAddress address;
  std::string twits;  // empty: none
};

struct ConfigRead {
  IbolConfig config;
  std::string error;  // empty when the text is a whole config
};

// Any bytes; an unknown key, a key given twice, a missing required key, a
// bad address or a board name with control bytes or longer than
// kMaxBoardName is an error naming the line.
ConfigRead parseIbolConfig(std::string_view text);

}  // namespace ibol
