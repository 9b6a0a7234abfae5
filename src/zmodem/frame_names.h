#pragma once
// The names of Zmodem frame types, for logs and traces. Any number has a
// name, so a header the receiver garbled can be logged as it came.

#include <array>
#include <string_view>

namespace zmodem {

// Indexed by frame type.
inline constexpr std::array<std::string_view, 20> kFrameNames = {
    "ZRQINIT",    "ZRINIT", "ZSINIT", "ZACK",     "ZFILE",    "ZSKIP",   "ZNAK",
    "ZABORT",     "ZFIN",   "ZRPOS",  "ZDATA",    "ZEOF",     "ZFERR",   "ZCRC",
    "ZCHALLENGE", "ZCOMPL", "ZCAN",   "ZFREECNT", "ZCOMMAND", "ZSTDERR",
};

inline constexpr std::string_view kUnknownFrameName = "UNKNOWN";

constexpr std::string_view frameName(int type) {
  if (type < 0 || static_cast<unsigned>(type) >= kFrameNames.size()) return kUnknownFrameName;
  return kFrameNames[static_cast<unsigned>(type)];
}

}  // namespace zmodem
