// Replacing a whole file through a temporary one: what a reader of the
// file can rely on, and what a failure leaves.

#include "platform/dos/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/files.h"

namespace platform::dos {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class ReplaceFileTest : public testing::DriveCTest {
 protected:
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  struct stat statOf(const std::string& name) const {
    struct stat info {};
    EXPECT_EQ(::stat((dir / name).c_str(), &info), 0);
    return info;
  }
};

TEST_F(ReplaceFileTest, NewContentUnderTheOldModeAndOwnerWithNothingLeftBeside) {
  dir.write("DOOR.SYS", "old content that is longer");
  ::chmod((dir / "DOOR.SYS").c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::chown((dir / "DOOR.SYS").c_str(), 1234, 5678), 0);
  const ino_t before = statOf("DOOR.SYS").st_ino;
  ASSERT_EQ(replaceFile("C:\\door.sys", bytesOf("new")), kOk);
  EXPECT_EQ(dir.read("DOOR.SYS"), "new");
  const struct stat after = statOf("DOOR.SYS");
  EXPECT_NE(after.st_ino, before);  // a new file, not the old one cut
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(after.st_uid, 1234u);
    EXPECT_EQ(after.st_gid, 5678u);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"DOOR.SYS"});

  // A file not there yet is made; a link is followed to its file.
  ASSERT_EQ(replaceFile("C:\\TOP.ANS", bytesOf("first")), kOk);
  EXPECT_EQ(dir.read("TOP.ANS"), "first");
  std::filesystem::create_symlink("TOP.ANS", dir / "LINK.ANS");
  ASSERT_EQ(replaceFile("C:\\LINK.ANS", bytesOf("through")), kOk);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK.ANS"));
  EXPECT_EQ(dir.read("TOP.ANS"), "through");
}

TEST_F(ReplaceFileTest, AFileAnotherOpenDeniesWritingToIsLeftAlone) {
  dir.write("DOOR.SYS", "old");
  const Result<Handle> holder = open("C:\\DOOR.SYS", kAccessRead | kShareDenyWrite);
  ASSERT_TRUE(holder.ok());
  EXPECT_EQ(replaceFile("C:\\DOOR.SYS", bytesOf("new")), kSharingViolation);
  EXPECT_EQ(dir.read("DOOR.SYS"), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"DOOR.SYS"});
  close(holder.value);
}

// A disk that takes no more (here the host's file-size limit, which fails
// a write as a full disk does) keeps the old file whole.
TEST_F(ReplaceFileTest, AFailedWriteKeepsTheOldFileAndSaysWhichAndWhy) {
  dir.write("DOOR.SYS", "old");
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ErrorCode error = replaceFile("C:\\DOOR.SYS", bytesOf("new content past the limit"));
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(error, kDiskFull);
  EXPECT_EQ(dir.read("DOOR.SYS"), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"DOOR.SYS"});
  EXPECT_EQ(describeFailure(kDiskFull), "C:\\DOOR.SYS (" + (dir / "DOOR.SYS").string() +
                                            "): File too large; the old file is kept");
}

// A board may give the door its drop file to write but not the directory:
// the file is written over, and never empty on the way.
TEST_F(ReplaceFileTest, ADirectoryThatTakesNoNewFileGetsTheOldOneWrittenOver) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from writing";
  makeDir("BOARD");
  dir.write("BOARD/DOOR.SYS", "old content that is longer");
  std::filesystem::permissions(dir / "BOARD", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const ErrorCode error = replaceFile("C:\\BOARD\\DOOR.SYS", bytesOf("new"));
  std::filesystem::permissions(dir / "BOARD", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(error, kOk);
  EXPECT_EQ(dir.read("BOARD/DOOR.SYS"), "new");
}

}  // namespace
}  // namespace platform::dos
