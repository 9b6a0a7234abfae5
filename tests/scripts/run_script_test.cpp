// scripts/run.sh as a new user meets it: the first run builds the door and
// shows the build's progress; a later run with nothing to build starts the
// door without a word. cmake is a stand-in here that "builds" in no time,
// so that the test does not build the project a second time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using test_support::runProgram;
using test_support::TempDir;

// Configures by making build.ninja; a dry run says whether the two
// programs are there; a build prints ninja's progress and makes them (the
// door as a script that says it ran).
constexpr std::string_view kFakeCmake = R"(#!/bin/sh
if [ "$1" = "-S" ]; then
  while [ "$1" != "-B" ]; do shift; done
  mkdir -p "$2" && touch "$2/build.ninja"
  exit 0
fi
build=$2
for word in "$@"; do
  if [ "$word" = "-n" ]; then
    if [ -x "$build/src/app/korvali" ]; then echo "ninja: no work to do."; else echo "[1/2] dry"; fi
    exit 0
  fi
done
echo "[1/2] Building CXX object src/app/CMakeFiles/korvali.dir/main.cpp.o"
echo "[2/2] Linking CXX executable src/app/korvali"
mkdir -p "$build/src/app" "$build/tools/korvali-drop"
printf '#!/bin/sh\necho "door ran $*"\n' > "$build/src/app/korvali"
printf '#!/bin/sh\n' > "$build/tools/korvali-drop/korvali-drop"
chmod +x "$build/src/app/korvali" "$build/tools/korvali-drop/korvali-drop"
)";

TEST(RunScript, ShowsTheFirstBuildsProgressAndNothingOnceBuilt) {
  TempDir bin;
  bin.write("cmake", kFakeCmake);
  std::filesystem::permissions(bin / "cmake", std::filesystem::perms::owner_all);
  TempDir build;
  TempDir board;
  const char* path = std::getenv("PATH");
  const test_support::Environment env = {
      "PATH=" + bin.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
      "KORVALI_RUN_BUILD=" + (build.path() / "run").string(),
      "PCEXPRESS=" + board.path().string()};
  const auto script = std::filesystem::path(KORVALI_SOURCE_DIR) / "scripts" / "run.sh";

  const auto first = runProgram(script, {"-Q"}, env, board.path());
  ASSERT_EQ(first.status.code, 0) << first.err;
  EXPECT_NE(first.err.find("Building korvali in"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("[2/2] Linking CXX executable src/app/korvali"), std::string::npos)
      << first.err;
  EXPECT_EQ(first.out, "door ran -Q\n");

  const auto again = runProgram(script, {"-Q"}, env, board.path());
  ASSERT_EQ(again.status.code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, "door ran -Q\n");
}

}  // namespace
