// The shared data-file access in one process: a second handle of the same
// process meets the same sharing rules as another node would.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "platform/hw/clock.h"
#include "support/temp_dir.h"
#include "wall/data_file.h"

namespace wall {
namespace {
namespace dos = platform::dos;

// Read and write access that denies others only writing: a reader can still open the file, but a
// second open with this mode meets a sharing violation until the first handle is closed.
constexpr std::uint8_t kHold = dos::kAccessReadWrite | dos::kShareDenyWrite;

class DataFileTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::dos::resetEnvironment();
    ::setenv("DOOR_DRIVE_C", dir.path().c_str(), 1);
    dos::resetFiles();
    dos::resetProcess();
    // Ending the program becomes a ProgramExit exception, which lets exitOf read the exit code;
    // TearDown puts the normal ending back.
    dos::setExitThrows(true);
    // Waits advance this clock, so the tests can measure a ten-second wait without sitting through
    // it.
    platform::hw::useTestClock({});
  }
  void TearDown() override {
    platform::hw::useHostClock();
    dos::setExitThrows(false);
    dos::resetProcess();
    dos::resetFiles();
    ::unsetenv("DOOR_DRIVE_C");
  }
  // The exit code the call ended the program with, if it did.
  template <typename F>
  std::optional<int> exitOf(F call) {
    try {
      call();
    } catch (const dos::ProgramExit& e) {
      return e.code;
    }
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

  test_support::TempDir dir;
};

// Every whole record of the file, as readRecords gives them.
std::vector<std::string> recordsOf(std::string_view name, std::size_t size) {
  std::vector<std::string> seen;
  readRecords(name, size,
              [&](std::span<const std::uint8_t> r) { seen.emplace_back(r.begin(), r.end()); });
  return seen;
}

TEST_F(DataFileTest, RewriteReplacesTheContentAndLeavesNoTemporary) {
  dir.write("DATA.DAT", "oldOLDol");  // two records and a part of one
  rewriteDataFile("C:\\data.dat", "C:\\DATA.~~~", 3, [&](RecordReader& old, RecordWriter& next) {
    EXPECT_EQ(old.count(), 2u);
    // An empty span marks the end. The file has eight bytes, so at three per record count() is 2
    // and the trailing "ol" is not handed out.
    for (auto r = old.next(); !r.empty(); r = old.next()) {
      next.put(r);
      // put() is not tied to the record size: three bytes and then one make "old+" in the new
      // file.
      next.put(bytes("+"));
    }
    EXPECT_TRUE(old.next().empty());
    next.put(bytes("new"));
  });
  EXPECT_EQ(dir.read("DATA.DAT"), "old+OLD+new");
  EXPECT_FALSE(dir.exists("DATA.~~~"));
}

TEST_F(DataFileTest, RecordsAreReadInPiecesWhateverTheFileHolds) {
  // More than one buffer's worth, in records that do not divide it.
  std::string content;
  // Numbers 10000 to 29999 have five digits, so with the newline each record is six bytes, 120000
  // in all, and record 12345 reads 10000 + 12345 = 22345.
  for (int i = 0; i < 20000; ++i) content += std::to_string(10000 + i) + "\n";
  dir.write("BIG.DAT", content);
  const auto seen = recordsOf("C:\\BIG.DAT", 6);
  ASSERT_EQ(seen.size(), 20000u);
  EXPECT_EQ(seen.front(), "10000\n");
  EXPECT_EQ(seen[12345], "22345\n");
  EXPECT_EQ(seen.back(), "29999\n");

  rewriteDataFile("C:\\BIG.DAT", "C:\\BIG.~~~", 6, [&](RecordReader& old, RecordWriter& next) {
    // A record that is taken but not put is dropped, so the new file begins at byte 6 of the old
    // content.
    old.next();
    for (auto r = old.next(); !r.empty(); r = old.next()) next.put(r);
  });
  EXPECT_EQ(dir.read("BIG.DAT"), content.substr(6));
}

TEST_F(DataFileTest, ReadersAreNotKeptOutByARewrite) {
  dir.write("DATA.DAT", "old");
  rewriteDataFile("C:\\DATA.DAT", "C:\\DATA.~~~", 3, [&](RecordReader&, RecordWriter& next) {
    // A reader gets in while the rewrite is in progress and still sees the old record, since the
    // new bytes take the data file's place only after the callback returns.
    EXPECT_EQ(recordsOf("C:\\DATA.DAT", 3), std::vector<std::string>{"old"});
    next.put(bytes("new"));
  });
  EXPECT_EQ(dir.read("DATA.DAT"), "new");
}

TEST_F(DataFileTest, AHeldFileIsWaitedForTenSecondsThenTheIoErrorEnds) {
  dir.write("DATA.DAT", "old");
  const auto holder = dos::open("C:\\DATA.DAT", kHold);
  ASSERT_TRUE(holder.ok());

  const std::int64_t start = platform::hw::monotonicMs();
  const auto opened = openWaiting("C:\\DATA.DAT", kHold);
  const std::int64_t waited = platform::hw::monotonicMs() - start;
  EXPECT_EQ(opened.error, dos::kSharingViolation);
  EXPECT_GE(waited, kHeldFileWaitMs);
  // The wait may overrun its limit by a retry interval, so the upper bound leaves room for two.
  EXPECT_LT(waited, kHeldFileWaitMs + 2 * kHeldFileRetryMs);

  // The flag shows that the callback is not reached when the data file cannot be opened; the DOS
  // error becomes the exit code.
  bool rewritten = false;
  EXPECT_EQ(exitOf([&] {
              rewriteDataFile("C:\\DATA.DAT", "C:\\DATA.~~~", 3,
                              [&](RecordReader&, RecordWriter& next) {
                                rewritten = true;
                                next.put(bytes("lost"));
                              });
            }),
            dos::kSharingViolation);
  EXPECT_FALSE(rewritten);
  EXPECT_EQ(dir.read("DATA.DAT"), "old");
  dos::close(holder.value);
}

TEST_F(DataFileTest, ReadersWaitTooForAFileHeldAgainstReading) {
  dir.write("DATA.DAT", "old");
  // Deny-all shuts out readers as well, unlike kHold, so reading goes through the same wait before
  // it ends the program.
  const auto holder = dos::open("C:\\DATA.DAT", dos::kAccessReadWrite | dos::kShareDenyAll);
  ASSERT_TRUE(holder.ok());
  const std::int64_t start = platform::hw::monotonicMs();
  EXPECT_EQ(exitOf([] { recordsOf("C:\\DATA.DAT", 3); }), dos::kSharingViolation);
  EXPECT_GE(platform::hw::monotonicMs() - start, kHeldFileWaitMs);
  dos::close(holder.value);
}

TEST_F(DataFileTest, OtherErrorsAreNotWaitedFor) {
  const std::int64_t start = platform::hw::monotonicMs();
  EXPECT_EQ(openWaiting("C:\\MISSING.DAT", kHold).error, dos::kFileNotFound);
  // Exact equality works because the test clock stands still unless something waits; one retry
  // would already move it.
  EXPECT_EQ(platform::hw::monotonicMs(), start);
  EXPECT_EQ(exitOf([] { recordsOf("C:\\MISSING.DAT", 3); }), dos::kFileNotFound);
}

TEST_F(DataFileTest, AFailedRewriteKeepsTheDataFile) {
  dir.write("DATA.DAT", "old");
  std::filesystem::create_directory(dir / "DATA.~~~");  // the temporary cannot be created
  EXPECT_TRUE(exitOf([&] {
                rewriteDataFile("C:\\DATA.DAT", "C:\\DATA.~~~", 3,
                                [&](RecordReader&, RecordWriter& next) { next.put(bytes("new")); });
              }).has_value());
  EXPECT_EQ(dir.read("DATA.DAT"), "old");
  // The data file is free again for the next node.
  const auto next = dos::open("C:\\DATA.DAT", kHold);
  EXPECT_TRUE(next.ok());
}

}  // namespace
}  // namespace wall
