/*
 * Drives the DOS file calls against a temporary directory mapped as drive C: and compares what
 * they return with what the host directory then holds. Names are given in DOS form, often in
 * another case than on the host, so the tests also pin down how an existing file is found and how
 * a new one is spelled. Handles come from one table shared by the whole process, and the sharing
 * rules are tried between handles of this process and against a descriptor claimed outside that
 * table. Two tests need no drive: the host error numbers and the packing of dates.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/errors.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/files.h"
#include "platform/dos/share_lock.h"

namespace platform::dos {
namespace {

// The DOS error number of each host error: it is what a failed file
// operation ends the program with, so the board sees it as the exit code.
TEST(FromErrno, HostErrorsGiveTheirDosNumbers) {
  struct Case {
    int host;
    ErrorCode dos;
  };
  // Several host errors share a number, so the number alone does not tell the cause: ENOSPC,
  // EDQUOT and EFBIG all become 39.
  const Case cases[] = {
      {0, kOk},     {ENOENT, 2},  {ENOTDIR, 3},   {ENAMETOOLONG, 3}, {ELOOP, 3},
      {EMFILE, 4},  {ENFILE, 4},  {EACCES, 5},    {EPERM, 5},        {EROFS, 5},
      {EISDIR, 5},  {ETXTBSY, 5}, {ENOTEMPTY, 5}, {EINVAL, 5},       {EBADF, 6},
      {ENOMEM, 8},  {ENODEV, 15}, {ENXIO, 15},    {EXDEV, 17},       {EEXIST, 80},
      {ENOSPC, 39}, {EDQUOT, 39}, {EFBIG, 39},    {EIO, 31},         {EAGAIN, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(fromErrno(c.host), c.dos) << c.host;
}

using testing::DriveCTest;

// A view of the characters without a copy, so the text must outlive the span; string literals do.
// The terminating zero is not counted: "hello world" gives 11 bytes.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class FilesTest : public DriveCTest {
 protected:
  // Reads once from the handle's current position, at most 256 bytes. That is the rest of the file
  // only because the files here are short; a longer one would come back cut.
  std::string readAll(Handle handle) {
    std::array<std::uint8_t, 256> buffer{};
    const Result<std::uint16_t> got = read(handle, buffer);
    EXPECT_TRUE(got.ok());
    return {reinterpret_cast<const char*>(buffer.data()), got.value};
  }
};

TEST_F(FilesTest, CreateWriteSeekReadRoundTrip) {
  const Result<Handle> created = create("C:\\New.Dat", 0);
  ASSERT_TRUE(created.ok());
  // DOS keeps handles 0 to 4 for the standard devices, so the first one a file can get is 5.
  EXPECT_GE(created.value, 5);
  EXPECT_EQ(write(created.value, bytesOf("hello world")).value, 11);
  EXPECT_EQ(fileSize(created.value).value, 11u);
  // Five back from the end of 11 bytes is offset 6, the "w" of "world".
  EXPECT_EQ(seek(created.value, -5, SeekOrigin::kEnd).value, 6u);
  EXPECT_EQ(readAll(created.value), "world");
  EXPECT_EQ(seek(created.value, 0, SeekOrigin::kStart).value, 0u);
  // Counted from the position the seek before it left, 0, so "he" is skipped.
  EXPECT_EQ(seek(created.value, 2, SeekOrigin::kCurrent).value, 2u);
  EXPECT_EQ(readAll(created.value), "llo world");
  EXPECT_EQ(commit(created.value), kOk);
  EXPECT_EQ(close(created.value), kOk);
  EXPECT_EQ(dir.read("New.Dat"), "hello world");  // created with the name as given
}

TEST_F(FilesTest, CreateTruncatesAnExistingFileUnderItsOwnName) {
  dir.write("Wallrec.Dat", "old contents");
  const Result<Handle> created = create("C:\\WALLREC.DAT", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(fileSize(created.value).value, 0u);
  close(created.value);
  // On a host that tells case apart, a second file in capitals would show that the lookup had
  // missed Wallrec.Dat and created a new one.
  EXPECT_FALSE(dir.exists("WALLREC.DAT"));
}

TEST_F(FilesTest, CreateNewNeverTouchesAFileThatExists) {
  dir.write("Wallrec.Dat", "old contents");
  // Differs from the name on the host only in case, and still counts as existing.
  EXPECT_EQ(createNew("C:\\WALLREC.DAT", 0).error, kFileExists);
  EXPECT_EQ(dir.read("Wallrec.Dat"), "old contents");
  const Result<Handle> created = createNew("C:\\USERREC.DAT", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(close(created.value), kOk);
  EXPECT_TRUE(dir.exists("USERREC.DAT"));
}

TEST_F(FilesTest, CanCreateInLeavesTheDirectoryAsItWas) {
  makeDir("Sub");
  dir.write("A.TXT", "abc");
  // Lists subdirectories too, so a probe file left behind in Sub would show as well as one in the
  // root.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      names.push_back(entry.path().string());
    }
    return names;
  };
  const std::vector<std::string> before = entries();
  EXPECT_EQ(canCreateIn("C:\\"), kOk);
  EXPECT_EQ(canCreateIn("c:\\sub"), kOk);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(canCreateIn("C:\\NODIR"), kPathNotFound);
  // A plain file where a directory is expected gives the same error as a missing directory.
  EXPECT_EQ(canCreateIn("C:\\A.TXT"), kPathNotFound);
  ::chmod((dir / "Sub").c_str(), 0555);
  // Root is not held back by the permission bits, so the write-protected directory still accepts a
  // file from it.
  EXPECT_EQ(canCreateIn("C:\\SUB"), ::geteuid() == 0 ? kOk : kAccessDenied);
  ::chmod((dir / "Sub").c_str(), 0755);
}

TEST_F(FilesTest, AccessOfTheHandleIsEnforced) {
  dir.write("A.TXT", "abc");
  std::array<std::uint8_t, 4> buffer{};
  const Result<Handle> reader = open("C:\\A.TXT", kAccessRead | kShareDenyNone);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(write(reader.value, bytesOf("x")).error, kAccessDenied);
  // Both opens deny nothing; otherwise the sharing rules would refuse the second one before access
  // could be tested.
  const Result<Handle> writer = open("C:\\A.TXT", kAccessWrite | kShareDenyNone);
  ASSERT_TRUE(writer.ok());
  EXPECT_EQ(read(writer.value, buffer).error, kAccessDenied);
  EXPECT_EQ(write(writer.value, bytesOf("X")).value, 1);
  // The reader was opened before the write and still stands at offset 0, as its refused write
  // moved nothing; it sees the new first byte.
  EXPECT_EQ(readAll(reader.value), "Xbc");
}

// Each failure also leaves the file and the cause for the run-time
// error's report: the name the program gave and what the host said.
TEST_F(FilesTest, ErrorsOfNamesAndHandles) {
  makeDir("Sub");
  dir.write("RO.TXT", "r");
  ::chmod((dir / "RO.TXT").c_str(), 0444);
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::uint8_t mode;
    ErrorCode error;
    std::string why;  // in the failure's description after the name
  };
  // Access sits in the low three bits of the mode, where DOS defines 0 to 2, so 0x07 is refused as
  // a mode and not for the file's permissions. Root may open RO.TXT for writing, hence the error
  // that depends on the user.
  const Case cases[] = {
      {"C:\\MISSING.TXT", kAccessRead, kFileNotFound, "no such file in " + dir.path().string()},
      {"C:\\NODIR\\A.TXT", kAccessRead, kPathNotFound, "no directory " + (dir / "NODIR").string()},
      {"Z:\\A.TXT", kAccessRead, kPathNotFound,
       "drive Z: stands for no directory: set DOOR_DRIVE_Z (or --drive-z=)"},
      {"C:\\SUB", kAccessRead, kAccessDenied, "is a directory"},
      {"C:\\RO.TXT", kAccessReadWrite, root ? kOk : kAccessDenied, "Permission denied"},
      {"C:\\RO.TXT", 0x07, kInvalidAccessCode, "not a valid open mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Handle> opened = open(c.name, c.mode);
    EXPECT_EQ(opened.error, c.error);
    // Reached for RO.TXT when running as root: there is no failure to describe, and the handle
    // must not stay open.
    if (opened.ok()) {
      close(opened.value);
      continue;
    }
    const std::string described = describeFailure(c.error);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // description begins with the name as the program spelled it.
    EXPECT_EQ(described.rfind(c.name, 0), 0u) << described;
    EXPECT_TRUE(described.ends_with(": " + c.why)) << described;
  }
  EXPECT_EQ(describeFailure(kSharingViolation), "");  // only the newest failure's error
  std::array<std::uint8_t, 1> buffer{};
  EXPECT_EQ(read(42, buffer).error, kInvalidHandle);
  EXPECT_EQ(close(4), kInvalidHandle);
  EXPECT_EQ(remove("C:\\SUB"), kAccessDenied);
  EXPECT_EQ(remove("C:\\GONE.TXT"), kFileNotFound);
  EXPECT_EQ(create("C:\\NODIR\\NEW.TXT", 0).error, kPathNotFound);
}

TEST_F(FilesTest, HandleTableRunsFull) {
  dir.write("F.TXT", "");
  std::vector<Handle> handles;
  for (;;) {
    const Result<Handle> opened = open("C:\\F.TXT", kAccessRead | kShareDenyNone);
    if (!opened.ok()) {
      EXPECT_EQ(opened.error, kTooManyOpenFiles);
      break;
    }
    handles.push_back(opened.value);
    // Ends the test if the table never fills, which would otherwise loop for ever.
    ASSERT_LT(handles.size(), 100u);
  }
  // Twenty handles less the five standard ones.
  EXPECT_EQ(handles.size(), 15u);
  EXPECT_EQ(create("C:\\G.TXT", 0).error, kTooManyOpenFiles);
  // One freed entry is enough for the next open to succeed.
  close(handles.back());
  EXPECT_TRUE(open("C:\\F.TXT", kAccessRead | kShareDenyNone).ok());
}

TEST_F(FilesTest, SharingBetweenHandlesOfOneProcess) {
  dir.write("DROP.DA1", "drop");
  const Result<Handle> holder = open("C:\\drop.da1", kAccessReadWrite | kShareDenyWrite);
  ASSERT_TRUE(holder.ok());
  // This open denies nothing itself; it fails because the holder denies writing.
  EXPECT_EQ(open("C:\\DROP.DA1", kAccessWrite | kShareDenyNone).error, kSharingViolation);
  EXPECT_EQ(open("C:\\DROP.DA1", kAccessReadWrite | kShareCompatibility).error, kSharingViolation);
  // Reading is allowed only to opens that let the holder write.
  EXPECT_EQ(open("C:\\DROP.DA1", kAccessRead | kShareDenyWrite).error, kSharingViolation);
  const Result<Handle> reader = open("C:\\DROP.DA1", kAccessRead | kShareDenyNone);
  EXPECT_TRUE(reader.ok());
  // Creating would truncate what the holder protects.
  EXPECT_EQ(create("C:\\DROP.DA1", 0).error, kSharingViolation);
  // The refusal has to come before the truncation, or the contents would be gone although create
  // failed.
  EXPECT_EQ(dir.read("DROP.DA1"), "drop");
  close(holder.value);
  // Only the reader is left now, and it denies nothing, so writing is allowed again.
  const Result<Handle> writer = open("C:\\DROP.DA1", kAccessWrite | kShareDenyNone);
  EXPECT_TRUE(writer.ok());
}

// A waiter sleeps until the holder lets go, woken by the host, and not a
// look later; a holder that keeps the file makes it wait the whole time.
TEST_F(FilesTest, AwaitingAHeldFileEndsWhenTheHolderLetsGo) {
  dir.write("WALL.DAT", "data");
  constexpr std::uint8_t kRewrite = kAccessReadWrite | kShareDenyWrite;
  WaitingTurn turn;
  EXPECT_EQ(awaitRelease("C:\\WALL.DAT", kRewrite, 10'000, turn), kOk);  // no holder

  // The holder is another open of the file, as another node's would be.
  const int held = ::open((dir / "WALL.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const OpenMode holderMode{.access = Access::kReadWrite, .sharing = Sharing::kDenyWrite};
  // Puts the claim on the bare descriptor, outside the handle table, so the opens below meet it as
  // they would one from another process.
  ASSERT_EQ(claimSharing(held, holderMode, Announce::kYes), kOk);
  ASSERT_EQ(open("C:\\WALL.DAT", kRewrite).error, kSharingViolation);
  EXPECT_EQ(awaitRelease("C:\\WALL.DAT", kRewrite, 50, turn), kSharingViolation);
  // Readers that deny nothing are no reason to wait.
  EXPECT_EQ(awaitRelease("C:\\WALL.DAT", kAccessRead | kShareDenyNone, 10'000, turn), kOk);

  // Closing the descriptor gives up the claim. The thread sleeps first so that the main thread is
  // already waiting by then, and it is joined when the test's scope ends.
  std::jthread holder([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(held);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(awaitRelease("C:\\WALL.DAT", kRewrite, 10'000, turn), kOk);
  // Tells a wake-up from a wait that ran out: the holder lets go after about 100 ms, the limit is
  // ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const Result<Handle> opened = open("C:\\WALL.DAT", kRewrite);
  EXPECT_TRUE(opened.ok());
  if (opened.ok()) close(opened.value);
}

TEST_F(FilesTest, RenameMovesAndReplaces) {
  makeDir("Sub");
  dir.write("USERBACK.~~~", "new");
  dir.write("UserRec.Dat", "old");
  // The source is found despite its case, and the replaced target keeps the spelling it had on the
  // host.
  EXPECT_EQ(rename("C:\\userback.~~~", "C:\\USERREC.DAT"), kOk);
  EXPECT_EQ(dir.read("UserRec.Dat"), "new");
  EXPECT_FALSE(dir.exists("USERBACK.~~~"));
  // Nothing is replaced here, so the new name is spelled as given, inside the existing directory
  // Sub.
  EXPECT_EQ(rename("C:\\USERREC.DAT", "C:\\SUB\\Moved.Dat"), kOk);
  EXPECT_EQ(dir.read("Sub/Moved.Dat"), "new");
  EXPECT_EQ(rename("C:\\NOPE", "C:\\X"), kFileNotFound);
  EXPECT_EQ(rename("C:\\SUB\\MOVED.DAT", "C:\\NODIR\\X"), kPathNotFound);
  test_support::TempDir other;
  ::setenv("DOOR_DRIVE_D", other.path().c_str(), 1);
  // Drive D: is a second temporary directory. The refused move must leave the source in place, as
  // the remove below relies on it.
  EXPECT_EQ(rename("C:\\SUB\\MOVED.DAT", "D:\\X"), kNotSameDevice);
  ::unsetenv("DOOR_DRIVE_D");
  EXPECT_EQ(remove("C:\\sub\\moved.dat"), kOk);
  EXPECT_FALSE(dir.exists("Sub/Moved.Dat"));
}

TEST_F(FilesTest, DateAndTimeAreTheHostsLocalTime) {
  const char* savedTz = std::getenv("TZ");
  // Copied because setting TZ may invalidate the pointer getenv returned.
  const std::string saved = savedTz ? savedTz : "";
  ::setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  ::tzset();
  dir.write("STAMP.TXT", "");
  // 2024-02-29 21:59:59 UTC is 23:59:59 local.
  const struct utimbuf times = {.actime = 1709243999, .modtime = 1709243999};
  ASSERT_EQ(::utime((dir / "STAMP.TXT").c_str(), &times), 0);
  const Result<Handle> opened = open("C:\\STAMP.TXT", kAccessRead);
  ASSERT_TRUE(opened.ok());
  const Result<PackedDateTime> stamp = fileDateTime(opened.value);
  ASSERT_TRUE(stamp.ok());
  // Years since 1980 from bit 9, the month from bit 5 and the day below: 44, 2 and 29.
  EXPECT_EQ(stamp.value.date, (2024 - 1980) << 9 | 2 << 5 | 29);
  // Seconds are stored in steps of two, so 59 becomes 29 and the odd second is lost.
  EXPECT_EQ(stamp.value.time, 23 << 11 | 59 << 5 | 29);
  // The time zone belongs to the whole process, so later tests would run two hours off without
  // this. A variable that was not set is removed again, not given a value.
  if (savedTz) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// Month and day count from 1, so the earliest date is 1 << 5 | 1 = 0x21. The latest is 127 << 9 |
// 12 << 5 | 31 = 0xFF9F, in 2107.
TEST(PackDateTimeTest, PacksAndClampsToTheRange) {
  EXPECT_EQ(packDateTime(1980, 1, 1, 0, 0, 0).date, 0x21);
  EXPECT_EQ(packDateTime(1980, 1, 1, 0, 0, 0).time, 0);
  // A date before the range becomes its very start, so the late time of day is dropped too.
  EXPECT_EQ(packDateTime(1979, 12, 31, 23, 59, 59).date, 0x21);
  EXPECT_EQ(packDateTime(1979, 12, 31, 23, 59, 59).time, 0);
  EXPECT_EQ(packDateTime(2107, 12, 31, 23, 59, 58).date, 0xFF9F);
  EXPECT_EQ(packDateTime(2200, 1, 1, 0, 0, 0).date, 0xFF9F);
  // Midnight went in, but a date past the range takes the last time as well: 23:59:58, or 23 << 11
  // | 59 << 5 | 29.
  EXPECT_EQ(packDateTime(2200, 1, 1, 0, 0, 0).time, 0xBF7D);
}

}  // namespace
}  // namespace platform::dos
