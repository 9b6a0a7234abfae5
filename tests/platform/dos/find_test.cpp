/*
 * Checks how DOS wildcards match names and how a directory search uses the pattern and the
 * attribute mask to choose entries. A search starts with findFirst, which fills a FindData, and
 * goes on by passing the same object to findNext until that reports no more files. FindTest lays
 * out one directory with plain, hidden and special entries, and its names() runs a whole search
 * into a list. The single-name attribute query is then held against what a search reports for the
 * same entry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/find.h"
#include "platform/dos/host_attributes.h"

namespace platform::dos {
namespace {

using testing::DriveCTest;

TEST(WildcardTest, MatchesLikeDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "archive.tar.gz", true},
      {"*", "x.y", true},
      {"*.ZIP", "file.zip", true},
      {"*.ZIP", "file.zipx", false},
      {"W*.DAT", "wallrec.dat", true},
      {"W*.DAT", "userrec.dat", false},
      {"A?C", "abc", true},
      {"A?C", "A.C", false},  // "?" never takes the dot
      {"FILE????.TXT", "FILE.TXT", true},
      {"FILE????.TXT", "file12.txt", true},
      {"FILE????.TXT", "FILE12345.TXT", false},
      {"A?", "a", true},
      {"*.", "README", true},
      {"*.", "a.txt", false},
      {"README.*", "readme", true},
      {"USERREC.DAT", "UserRec.Dat", true},
      {"USERREC.DAT", "USERREC.DA", false},
      {"?", "", false},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pattern << " / " << c.name);
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches);
  }
  // Many stars against a near miss finish (the match is a table, not a
  // backtracking search).
  const std::string stars(60, '*');
  // No "b" occurs in the name, so trying each way to share 250 characters among 60 stars would
  // practically never end.
  EXPECT_FALSE(wildcardMatch(stars + "b", std::string(250, 'a')));
}

class FindTest : public DriveCTest {
 protected:
  void SetUp() override {
    // Must come first: it maps drive C: to the directory that the entries below are made in.
    DriveCTest::SetUp();
    makeDir("Files/SUB.ZIP");
    dir.write("Files/B.ZIP", "bb");
    dir.write("Files/a.zip", "a");
    dir.write("Files/.hidden.zip", "h");
    dir.write("Files/readme", "readme");
    dir.write("Files/notes.txt", "n");
    ::mkfifo((dir / "Files/pipe.zip").c_str(), 0600);
  }

  // Every name a search yields, or the first error as "error N".
  std::vector<std::string> names(const std::string& pattern, std::uint8_t mask) {
    std::vector<std::string> found;
    FindData data;
    ErrorCode error = findFirst(pattern, mask, data);
    // Handed back as the only element, so a test can compare a failed search like any list: 18
    // gives "error 18".
    if (error != kOk) return {"error " + std::to_string(error)};
    while (error == kOk) {
      found.push_back(data.name);
      // Overwrites the same FindData, which is why the name is saved before this call.
      error = findNext(data);
    }
    EXPECT_EQ(error, kNoMoreFiles);
    // The end is lasting: asking again gives the same error and does not restart the search.
    EXPECT_EQ(findNext(data), kNoMoreFiles);
    return found;
  }
};

TEST_F(FindTest, AttributeMaskAndPattern) {
  using Names = std::vector<std::string>;
  // 0x27 is read-only, hidden, system and archive, without the directory bit, so SUB.ZIP stays
  // out. The names come in byte order: the dot, then capitals, then small letters. The pipe
  // matches the pattern but is not listed.
  EXPECT_EQ(names("C:\\FILES\\*.ZIP", 0x27), (Names{".hidden.zip", "B.ZIP", "a.zip"}));
  // An empty mask still yields ordinary files; the bits only let further kinds in.
  EXPECT_EQ(names("C:\\files\\*.zip", 0x00), (Names{"B.ZIP", "a.zip"}));
  EXPECT_EQ(names("C:\\FILES\\*.ZIP", kAttrDirectory), (Names{"B.ZIP", "SUB.ZIP", "a.zip"}));
  EXPECT_EQ(names("C:\\FILES\\*.*", 0x00), (Names{"B.ZIP", "a.zip", "notes.txt", "readme"}));
  // 0x2F adds the volume bit to 0x27 and ordinary files are still found; the volume bit alone,
  // below, finds nothing.
  EXPECT_EQ(names("C:\\FILES\\README", 0x2F), (Names{"readme"}));
  // The directory exists but nothing matches, which is error 18; a path that is missing or leads
  // through a plain file is error 3.
  EXPECT_EQ(names("C:\\FILES\\*.EXE", 0x27), (Names{"error 18"}));
  EXPECT_EQ(names("C:\\FILES\\*.*", kAttrVolume), (Names{"error 18"}));
  EXPECT_EQ(names("C:\\NODIR\\*.*", 0x27), (Names{"error 3"}));
  EXPECT_EQ(names("C:\\FILES\\README\\*.*", 0x27), (Names{"error 3"}));
}

TEST_F(FindTest, ReportsSizeAndAttributes) {
  ::chmod((dir / "Files/B.ZIP").c_str(), 0444);
  FindData data;
  ASSERT_EQ(findFirst("C:\\FILES\\B.ZIP", 0x27, data), kOk);
  EXPECT_EQ(data.size, 2u);
  // Root can write to the file despite mode 0444, so it is not reported as read-only there.
  const std::uint8_t readOnly = ::geteuid() == 0 ? 0 : kAttrReadOnly;
  EXPECT_EQ(data.attributes, kAttrArchive | readOnly);
  ASSERT_EQ(findFirst("C:\\FILES\\.HIDDEN.ZIP", kAttrHidden, data), kOk);
  // The hidden attribute comes from the leading dot of the host name.
  EXPECT_EQ(data.attributes, kAttrArchive | kAttrHidden);
  EXPECT_NE(data.date, 0);
  ASSERT_EQ(findFirst("C:\\FILES\\SUB.ZIP", kAttrDirectory, data), kOk);
  EXPECT_EQ(data.attributes, kAttrDirectory);
}

// Another process may remove an entry between its listing and the look at
// its permissions: it is gone then, not a read-only file.
TEST_F(FindTest, EntryGoneBeforeItsPermissionsAreSeenIsNotReadOnly) {
  const std::string path = (dir / "Files/B.ZIP").string();
  // Taken while the file still exists, so the call below gets valid details for a path that has
  // since gone.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(hostAttributes(path, "B.ZIP", info), std::nullopt);
}

// The get-attributes call and find first describe a named entry alike;
// what find never yields is not found.
TEST_F(FindTest, GetAttributesAgreesWithFind) {
  // Without the hidden and directory bits findFirst would not yield .HIDDEN.ZIP and SUB.ZIP, and
  // there would be nothing to compare.
  constexpr std::uint8_t kAll = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (const char* name : {"C:\\FILES\\B.ZIP", "C:\\files\\b.zip", "C:\\FILES\\A.ZIP",
                           "C:\\FILES\\.HIDDEN.ZIP", "C:\\FILES\\SUB.ZIP", "C:\\FILES\\README"}) {
    SCOPED_TRACE(name);
    FindData data;
    ASSERT_EQ(findFirst(name, kAll, data), kOk);
    const Result<std::uint8_t> attributes = fileAttributes(name);
    ASSERT_TRUE(attributes.ok());
    EXPECT_EQ(attributes.value, data.attributes);
  }
  // The pipe does exist on the host, yet it is answered like the missing name below.
  EXPECT_EQ(fileAttributes("C:\\FILES\\PIPE.ZIP").error, kFileNotFound);
  EXPECT_EQ(fileAttributes("C:\\FILES\\NONE.ZIP").error, kFileNotFound);
  EXPECT_EQ(fileAttributes("C:\\NODIR\\A.ZIP").error, kPathNotFound);
}

}  // namespace
}  // namespace platform::dos
