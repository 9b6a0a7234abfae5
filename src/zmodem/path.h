#pragma once
// DOS path names as counted strings: upper-casing, the trailing backslash,
// and the split into directory and file name. Separators are ":", "\", "/"
// (the sysop's Linux paths) and character 0 (the length byte of an empty
// string, so an empty path counts as ending in one).

#include <cstddef>

#include "base/counted_string.h"

namespace zmodem {

inline constexpr std::size_t kMaxFileNameLength = 64;

constexpr bool isPathSeparator(char c) {
  return c == '\0' || c == ':' || c == '\\' || c == '/';
}

// 1-based position of the last separator, 0 when there is none.
constexpr std::size_t lastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isPathSeparator(path[i - 1])) return i;
  }
  return 0;
}

// Only a..z change; every other byte stays as it is.
template <std::size_t N>
constexpr base::CountedString<N> upperCase(base::CountedString<N> text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  return text;
}

// Appends "\" unless the path is empty or ends in ":" or "\" (or when it is
// full, since the first characters are what a counted string keeps).
template <std::size_t N>
constexpr base::CountedString<N> addBackslash(base::CountedString<N> path) {
  if (!path.empty() && !isPathSeparator(path.back())) path.push_back('\\');
  return path;
}

// The directory part: C:\DIR\FILE gives C:\DIR, C:\FILE gives C:\, C:FILE
// gives C:, \FILE gives \, FILE gives the empty string; /srv/f/FILE gives
// /srv/f and /FILE gives /.
template <std::size_t N>
constexpr base::CountedString<N> directoryOf(base::CountedString<N> path) {
  const std::size_t i = lastSeparator(path.view());
  if (i == 0) {
    path.clear();
  } else if (i == 1) {
    path.truncate(1);
  } else if ((path[i - 1] == '\\' || path[i - 1] == '/') && path[i - 2] != ':') {
    path.truncate(i - 1);  // the trailing backslash goes, a drive root's stays
  } else {
    path.truncate(i);
  }
  return path;
}

// The characters after the last separator, at most 64.
template <std::size_t N>
constexpr base::CountedString<kMaxFileNameLength> fileNameOf(const base::CountedString<N>& path) {
  return base::CountedString<kMaxFileNameLength>(path.view().substr(lastSeparator(path.view())));
}

}  // namespace zmodem
