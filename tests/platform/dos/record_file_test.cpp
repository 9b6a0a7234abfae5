/*
 * Checks files made of fixed-size records, where positions and counts are in records and not in
 * bytes. A RecordFile gets its name and record size when it is constructed, is opened by reset for
 * an existing file or by rewrite for an empty one, and reports kFileNotOpen for operations outside
 * that span. Reset takes its access and sharing from a default mode shared by the whole process,
 * so that mode must be set before the open. Short reads and short writes count as errors.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <string>

#include "dos_fixture.h"
#include "platform/dos/record_file.h"

namespace platform::dos {
namespace {

using testing::DriveCTest;

constexpr std::size_t kRecord = 33;
using Record = std::array<std::uint8_t, kRecord>;

// Fills the whole record with one value, so a record read back shows which one it is.
Record recordOf(std::uint8_t fill) {
  Record record{};
  record.fill(fill);
  return record;
}

class RecordFileTest : public DriveCTest {};

TEST_F(RecordFileTest, PartialLastRecordEndsTheFile) {
  // The file has 2 * 33 + 10 = 76 bytes, which makes two whole records. The ten bytes left over
  // are neither counted nor readable.
  dir.write("USERREC.DAT", std::string(kRecord * 2, 'x') + std::string(10, 'y'));
  RecordFile file("C:\\userrec.dat", kRecord);
  ASSERT_EQ(file.reset(), kOk);
  EXPECT_EQ(file.recordCount().value, 2u);
  Record record{};
  EXPECT_EQ(file.read(record), kOk);
  EXPECT_FALSE(file.eof().value);
  EXPECT_EQ(file.read(record), kOk);
  EXPECT_TRUE(file.eof().value);
  EXPECT_EQ(file.read(record), kDiskReadError);
  EXPECT_TRUE(file.eof().value);
  // A failed read does not move the position, so repeating it gives the same error.
  EXPECT_EQ(file.read(record), kDiskReadError);  // still at the last whole record
  EXPECT_EQ(file.close(), kOk);
}

TEST_F(RecordFileTest, RewriteWriteSeekRead) {
  dir.write("WALLREC.DAT", std::string(500, 'z'));
  RecordFile file("C:\\WALLREC.DAT", kRecord);
  ASSERT_EQ(file.rewrite(), kOk);
  // Rewrite drops the 500 old bytes, so the file is at its end before the first write.
  EXPECT_TRUE(file.eof().value);
  for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(file.write(recordOf(i)), kOk);
  EXPECT_EQ(file.recordCount().value, 3u);
  // Records are numbered from 0, so this goes to the second one, filled with 1.
  EXPECT_EQ(file.seek(1), kOk);
  Record record{};
  EXPECT_EQ(file.read(record), kOk);
  EXPECT_EQ(record, recordOf(1));
  // Seeking to the record count is allowed and means the end of the file, where eof is true and a
  // read fails.
  EXPECT_EQ(file.seek(3), kOk);
  EXPECT_TRUE(file.eof().value);
  EXPECT_EQ(file.read(record), kDiskReadError);
  EXPECT_EQ(file.commit(), kOk);
  EXPECT_EQ(file.close(), kOk);
  EXPECT_EQ(dir.read("WALLREC.DAT").size(), 3 * kRecord);
}

TEST_F(RecordFileTest, ClosedAndUnassignedFiles) {
  RecordFile unassigned;
  // A file without a name gets an error of its own, different from that of a name that cannot be
  // found.
  EXPECT_EQ(unassigned.reset(), kFileNotAssigned);
  RecordFile file("C:\\MISSING.DAT", kRecord);
  EXPECT_EQ(file.reset(), kFileNotFound);
  // A failed reset leaves the file closed, which is why the calls below report "not open" and not
  // the earlier error.
  EXPECT_FALSE(file.isOpen());
  Record record{};
  EXPECT_EQ(file.read(record), kFileNotOpen);
  EXPECT_EQ(file.write(record), kFileNotOpen);
  EXPECT_EQ(file.seek(0), kFileNotOpen);
  EXPECT_EQ(file.eof().error, kFileNotOpen);
  EXPECT_EQ(file.recordCount().error, kFileNotOpen);
  EXPECT_EQ(file.commit(), kFileNotOpen);
  EXPECT_EQ(file.close(), kFileNotOpen);
}

TEST_F(RecordFileTest, DefaultOpenModeApplies) {
  dir.write("DATA.DAT", std::string(kRecord, 'd'));
  // Mode 2 is read and write with compatibility sharing.
  EXPECT_EQ(defaultOpenMode(), 2);
  setDefaultOpenMode(kAccessRead | kShareDenyNone);
  RecordFile reader("C:\\DATA.DAT", kRecord);
  ASSERT_EQ(reader.reset(), kOk);
  EXPECT_EQ(reader.write(recordOf(1)), kAccessDenied);
  reader.close();

  setDefaultOpenMode(kAccessReadWrite | kShareDenyWrite);
  RecordFile first("C:\\DATA.DAT", kRecord);
  RecordFile second("C:\\DATA.DAT", kRecord);
  ASSERT_EQ(first.reset(), kOk);
  EXPECT_EQ(second.reset(), kSharingViolation);
  // Rewrite respects the claim of the first file as well, and is refused before it can empty the
  // data.
  EXPECT_EQ(second.rewrite(), kSharingViolation);
  EXPECT_EQ(dir.read("DATA.DAT").size(), kRecord);  // not truncated
  first.close();
  // The object is still usable after its failed opens and can try again once the claim is gone.
  EXPECT_EQ(second.reset(), kOk);

  // Puts the default mode back, so later tests do not inherit the one set here.
  resetFiles();
  EXPECT_EQ(defaultOpenMode(), 2);
}

TEST_F(RecordFileTest, WriteThatComesOutShortFails) {
  RecordFile file("C:\\FULL.DAT", kRecord);
  ASSERT_EQ(file.rewrite(), kOk);
  // A file size limit stands in for a full disk: the second record fits
  // only partly.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error instead.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // The limit is 33 + 7 = 40 bytes: the first record fits, and only 7 bytes of the second do.
  limited.rlim_cur = kRecord + 7;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The results are kept and checked only after the limit is lifted, because a failure report
  // written to a file would fall under it too.
  const ErrorCode firstWrite = file.write(recordOf(1));
  const ErrorCode secondWrite = file.write(recordOf(2));
  const ErrorCode thirdWrite = file.write(recordOf(3));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(firstWrite, kOk);
  EXPECT_EQ(secondWrite, kDiskWriteError);
  EXPECT_EQ(thirdWrite, kDiskWriteError);
}

}  // namespace
}  // namespace platform::dos
