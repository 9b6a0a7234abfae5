#pragma once
// The commands of korvali-wall, run in the wall's directory. Reads and
// rewrites go through the wall's own data-file code, so they hold the
// files against the doors exactly as a door's save does: a rewrite keeps
// other writers out until the new file has replaced the old one, and
// waits while a door holds a file.

#include <optional>
#include <string>

namespace korvali_wall {

enum class Format { kJson, kCsv };
enum class Colour { kOn, kOff };

// Each returns the exit code: 0 done, 1 a file problem (said on stderr).
int listWall();
int showWall(Colour colour);
// match: when given, liner number must still be the one whose text holds
// it (the wall may have moved on since it was listed).
int deleteLiner(int number, const std::optional<std::string>& match);
int showTally(int top);
int exportWall(Format format);
int exportTally(Format format);
// path "-" reads stdin.
int importWall(const std::string& path);
int writeBulletin();

}  // namespace korvali_wall
