/*
 * Follows a DOS name from its text to a host path. Parsing splits it into drive, absolute flag and
 * components without looking at the disk; resolving then matches the components against real
 * directory entries, ignoring case. Creation and search resolve the directory part in the same way
 * but treat the last component differently, since it may be new or a pattern. Drive mappings come
 * from the environment and are cached until resetFiles, so a changed variable has no effect before
 * that call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "dos_fixture.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/files.h"
#include "platform/dos/path_resolver.h"

namespace platform::dos {
namespace {

using testing::DriveCTest;

TEST(DosPathTest, TakesNamesApart) {
  struct Case {
    const char* name;
    char drive;
    bool absolute;
    std::vector<std::string> components;
  };
  // The drive letter is made upper case, and 0 means none was given. A ".." removes the component
  // before it, so A\..\B\.\F leaves B and F, but a leading ".." in a relative name is kept. "1:x"
  // has no letter before the colon and stays one component.
  const Case cases[] = {
      {"c:\\BBS\\wall.dat", 'C', true, {"BBS", "wall.dat"}},
      {"D:x/y", 'D', false, {"x", "y"}},
      {"C:\\A\\..\\B\\.\\F", 'C', true, {"B", "F"}},
      {"/srv//bbs/", 0, true, {"srv", "bbs"}},
      {"..\\up", 0, false, {"..", "up"}},
      {"1:x", 0, false, {"1:x"}},
      {"C:", 'C', false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<DosPath> parsed = parseDosPath(c.name);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value.drive, c.drive);
    EXPECT_EQ(parsed.value.absolute, c.absolute);
    EXPECT_EQ(parsed.value.components, c.components);
  }
}

TEST(DosPathTest, RefusesBadNames) {
  EXPECT_EQ(parseDosPath("").error, kFileNotFound);
  // The explicit length of 10 carries the zero byte into the view; a plain literal would end at
  // A.DAT. Such a name is refused, since host calls would see only the part before the zero.
  EXPECT_EQ(parseDosPath(std::string_view("A.DAT\0.ANS", 10)).error, kPathNotFound);
  EXPECT_EQ(parseDosPath("C:\\..\\etc\\passwd").error, kPathNotFound);
  // The first ".." returns to the root and the second would climb above it, which is refused.
  EXPECT_EQ(parseDosPath("C:\\A\\..\\..").error, kPathNotFound);
}

class ResolveTest : public DriveCTest {};

TEST_F(ResolveTest, MatchesEveryComponentWithoutCase) {
  makeDir("Bbs/Files");
  dir.write("Bbs/Files/WallRec.Dat", "x");
  dir.write("Bbs/both.txt", "lower");
  dir.write("Bbs/BOTH.TXT", "upper");
  dir.write("Bbs/Both.txt", "mixed");
  const std::string root = dir.path().string();
  struct Case {
    std::string dosName;
    ErrorCode error;
    std::string hostPath;
  };
  // Of the three spellings of both.txt, an exact match is taken first. Otherwise BOTH.TXT wins,
  // because capital letters sort before small ones in byte order.
  const Case cases[] = {
      {"C:\\BBS\\FILES\\WALLREC.DAT", kOk, root + "/Bbs/Files/WallRec.Dat"},
      {"c:/bbs/files/wallrec.dat", kOk, root + "/Bbs/Files/WallRec.Dat"},
      {"C:\\bbs\\Both.txt", kOk, root + "/Bbs/Both.txt"},  // exact case wins
      {"C:\\bbs\\BoTh.TxT", kOk, root + "/Bbs/BOTH.TXT"},  // else lowest in byte order
      {"C:\\BBS\\FILES\\MISSING.DAT", kFileNotFound, ""},
      {"C:\\BBS\\NODIR\\WALLREC.DAT", kPathNotFound, ""},
      {"C:\\BBS\\BOTH.TXT\\X", kPathNotFound, ""},  // a file on the way
      {"Q:\\WALLREC.DAT", kPathNotFound, ""},       // drive without a mapping
      {root + "/bbs/FILES/wallrec.DAT", kOk, root + "/Bbs/Files/WallRec.Dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosName);
    // Starts with a value no row expects, so the test fails if resolvePath leaves the error unset,
    // even on success.
    ErrorCode error = 0xFFFF;
    const std::optional<std::string> path = resolvePath(c.dosName, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(path.value_or(""), c.hostPath);
  }
}

TEST_F(ResolveTest, NewNameKeepsItsCaseInAnExistingDirectory) {
  makeDir("Data");
  dir.write("Data/Old.Dat", "");
  const std::string root = dir.path().string();
  // Only the last component may be missing. It keeps the caller's case, while DATA becomes the
  // existing Data.
  EXPECT_EQ(resolveForCreate("C:\\DATA\\NewFile.Tmp").value, root + "/Data/NewFile.Tmp");
  EXPECT_EQ(resolveForCreate("C:\\DATA\\OLD.DAT").value, root + "/Data/Old.Dat");
  EXPECT_EQ(resolveForCreate("C:\\NODATA\\NEW.TMP").error, kPathNotFound);
}

TEST_F(ResolveTest, RelativeHostPathsStartInTheCurrentDirectory) {
  dir.write("Relative.Txt", "");
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(resolveExisting("RELATIVE.TXT").value, "Relative.Txt");
  // A pattern without a directory part is searched in ".", so the caller always has a directory to
  // open.
  EXPECT_EQ(resolveSearch("*.TXT").value.directory, ".");
  std::filesystem::current_path(before);
}

TEST_F(ResolveTest, DriveMappingIsReadAgainAfterReset) {
  test_support::TempDir other;
  other.write("ONLY.HERE", "");
  // This lookup also loads the mapping of C: into the cache, which the check after setenv depends
  // on.
  EXPECT_EQ(resolveExisting("C:\\ONLY.HERE").error, kFileNotFound);
  ::setenv("DOOR_DRIVE_C", other.path().c_str(), 1);
  EXPECT_EQ(resolveExisting("C:\\ONLY.HERE").error, kFileNotFound);  // still cached
  resetFiles();
  EXPECT_TRUE(resolveExisting("C:\\ONLY.HERE").ok());
}

}  // namespace
}  // namespace platform::dos
