/*
 * Checks the helpers that split a path, append a backslash and change case, on DOS and
 * slash-separated spellings alike. The cases are tables of inputs and expected results, held in
 * counted strings whose fixed capacity is part of what is tested.
 */
#include <gtest/gtest.h>

#include "zmodem/path.h"

namespace zmodem {
namespace {

using Path = base::CountedString<79>;

TEST(Paths, DirectoryAndFileName) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  };
  // The separator before the name is dropped from the directory unless it is the root's or a drive
  // colon: "C:\\FILE" keeps "C:\\" and "C:FILE" keeps "C:".
  for (const Case& c : {Case{"C:\\DIR\\FILE.EXT", "C:\\DIR", "FILE.EXT"},
                        {"C:\\FILE", "C:\\", "FILE"},
                        {"C:FILE", "C:", "FILE"},
                        {"FILE", "", "FILE"},
                        {"\\FILE", "\\", "FILE"},
                        {"", "", ""},
                        {"C:\\DIR\\", "C:\\DIR", ""},
                        {"C:", "C:", ""},
                        {"A\\B\\C", "A\\B", "C"},
                        {"/srv/files/a.zip", "/srv/files", "a.zip"},
                        {"/a.zip", "/", "a.zip"},
                        {"out/report.txt", "out", "report.txt"},
                        {"D:/x/*.txt", "D:/x", "*.txt"}}) {
    EXPECT_EQ(directoryOf(Path(c.path)), std::string_view(c.directory)) << c.path;
    EXPECT_EQ(fileNameOf(Path(c.path)), std::string_view(c.name)) << c.path;
  }
}

TEST(Paths, FileNameKeepsAtMost64) {
  // 3 + 70 = 73 characters fit in a Path, so the cut to 64 comes from fileNameOf.
  const std::string longName(70, 'N');
  const auto name = fileNameOf(Path("C:\\" + longName));
  EXPECT_EQ(name, std::string_view(longName).substr(0, 64));
}

TEST(Paths, AddBackslash) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"C:\\DIR", "C:\\DIR\\"}, {"C:", "C:"}, {"", ""}, {"C:\\", "C:\\"}, {"DIR", "DIR\\"}}) {
    EXPECT_EQ(addBackslash(Path(c.in)), std::string_view(c.out)) << c.in;
  }
  // A full path cannot take one more character.
  base::CountedString<3> full("A:B");
  EXPECT_EQ(addBackslash(base::CountedString<3>("ABC")), std::string_view("ABC"));
  EXPECT_EQ(addBackslash(full), std::string_view("A:B"));
}

TEST(Paths, UpperCaseOnlyTouchesAsciiLetters) {
  EXPECT_EQ(upperCase(Path("c:\\door\\file-z.{a}\x87\x84")),
            std::string_view("C:\\DOOR\\FILE-Z.{A}\x87\x84"));
  // The backquote and the brace are the neighbours of a and z in ASCII, so a range one too wide
  // would show.
  EXPECT_EQ(upperCase(Path("`az{")), std::string_view("`AZ{"));
}

}  // namespace
}  // namespace zmodem
