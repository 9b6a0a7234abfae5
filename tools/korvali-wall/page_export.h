#pragma once
// korvali-wall export --html: the wall's web page, to stdout or into a
// file that is replaced whole (see host_file.h), run in the wall's
// directory.

#include <string>

namespace korvali_wall {

// file: empty or "-" for stdout. topWriters adds the table of the top
// writers. Returns the exit code: 0 done, 1 a file problem (said on
// stderr).
int exportPage(const std::string& file, bool topWriters);

}  // namespace korvali_wall
