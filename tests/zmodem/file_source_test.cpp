// The file source: the files of a mask, the read-ahead behind the blocks,
// the whole-file CRC; and the statistics the status window shows.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/dos/files.h"
#include "serial/port.h"
#include "support/temp_dir.h"
#include "zmodem/file_source.h"
#include "zmodem/memory_port.h"
#include "zmodem/min_sec.h"
#include "zmodem/random_bytes.h"
#include "zmodem/status.h"

namespace {

using namespace zmodem;

// Each test gets its own directory, port and transfer. Failures come back through the global
// serial::portError, so a test reads it before making another call that may set it. TearDown
// destroys t while port is still alive.
class FileSource : public ::testing::Test {
 protected:
  void SetUp() override { t = createTransfer(port.port()); }
  void TearDown() override {
    destroyTransfer(t);
    platform::dos::resetFiles();
  }

  void open(const std::string& name, const std::string& bytes) {
    dir.write(name, bytes);
    t->fileName.assign((dir / name).string());
    openSourceFile(*t);
    ASSERT_EQ(serial::portError, 0);
  }
  // The block at position, as the sender asks for it.
  std::string block(std::uint32_t position, bool& eof, std::uint16_t length = 1024) {
    // The buffer bounds length at 1024. readSourceBlock replaces length with the count it
    // delivered, so the string is shorter at the end of the file and empty once nothing is left.
    std::uint8_t data[1024];
    t->filePosition = position;
    eof = readSourceBlock(*t, data, length);
    return std::string(reinterpret_cast<char*>(data), length);
  }
  std::vector<std::string> names(const std::string& mask) {
    setFileMask(*t, mask);
    // firstSearch makes findNextFile begin a new search; the loop stops at the first false and
    // leaves portError for the caller to check.
    t->firstSearch = true;
    std::vector<std::string> out;
    for (FileName name; findNextFile(*t, name);) out.push_back(name.str());
    return out;
  }

  test_support::TempDir dir;
  zmodem_test::MemoryPort port;
  ProtocolTransfer* t = nullptr;
};

TEST_F(FileSource, TwentyThousandBytesComeInBlocksFromThreeReads) {
  const std::string bytes = zmodem_test::randomBytes(20000, 1);
  open("a.bin", bytes);
  EXPECT_EQ(t->fileSize, 20000);
  std::string got;
  std::vector<std::uint32_t> refills;
  bool eof = false;
  for (std::uint32_t at = 0; !eof; at += 1024) {
    const std::uint32_t before = t->bufferStart;
    got += block(at, eof);
    // The refill at 0 may not change bufferStart, so it is counted outright. Eight blocks of 1024
    // use up 8192 bytes, hence the refills at 8192 and 16384; the twentieth block, at 19456,
    // brings the last 544 bytes and eof.
    if (at == 0 || t->bufferStart != before) refills.push_back(t->bufferStart);
  }
  EXPECT_EQ(refills, (std::vector<std::uint32_t>{0, 8192, 16384}));
  EXPECT_EQ(got.size(), 20000u);
  EXPECT_TRUE(got == bytes);
  EXPECT_EQ(t->eofPosition, 20000u);
}

TEST_F(FileSource, RepositionBackRefillsFromThere) {
  const std::string bytes = zmodem_test::randomBytes(20000, 2);
  open("a.bin", bytes);
  bool eof = false;
  for (std::uint32_t at = 0; at < 5000; at += 1000) block(at, eof, 1000);
  EXPECT_EQ(block(0, eof), bytes.substr(0, 1024));
  EXPECT_EQ(t->bufferStart, 0u);
  EXPECT_FALSE(eof);
  // Forward beyond the buffer also refills.
  EXPECT_EQ(block(15000, eof), bytes.substr(15000, 1024));
}

TEST_F(FileSource, ExactMultipleOf8192EndsWithAnEmptyBlock) {
  open("a.bin", std::string(16384, 'x'));
  bool eof = false;
  for (std::uint32_t at = 0; at < 16384; at += 1024) {
    EXPECT_EQ(block(at, eof).size(), 1024u);
    EXPECT_FALSE(eof) << at;
  }
  // Sixteen full blocks cover the 16384 bytes with eof still false; the end shows when the
  // seventeenth read delivers nothing.
  EXPECT_EQ(block(16384, eof), "");
  EXPECT_TRUE(eof);
}

// A sender that cuts blocks short moves on by less than it asked for, so
// blocks start anywhere: near the end of the file, around every buffer
// edge, no block may reach past it.
TEST_F(FileSource, BlocksThatStartOffTheGridStopAtTheEndOfTheFile) {
  for (const std::uint32_t size :
       {0u, 1u, 100u, 1023u, 1024u, 1025u, 8000u, 8191u, 8192u, 8193u, 9000u, 16384u, 16385u}) {
    for (const std::uint32_t step : {1024u, 1000u, 101u, 7u}) {
      const std::string bytes = zmodem_test::randomBytes(size, size + step);
      open("a.bin", bytes);
      std::string got;
      bool eof = false;
      for (std::uint32_t at = 0;;) {
        const std::string b = block(at, eof);
        // at never passes size, because it advances by no more than the block held; beyond size,
        // substr would throw.
        ASSERT_EQ(b, bytes.substr(at, 1024)) << size << " step " << step << " at " << at;
        // A block that ends exactly at the end may say so only at the next.
        if (at + 1024 != size) {
          ASSERT_EQ(eof, at + 1024 > size) << size << " step " << step << " at " << at;
        }
        const auto taken = static_cast<std::uint32_t>(std::min<std::size_t>(step, b.size()));
        got += b.substr(0, taken);
        // eof alone must not end the loop while part of the block is untaken. With size 100 and
        // step 7 the first block already reports eof, yet fourteen steps lead to 98 and a last one
        // takes the remaining 2 bytes.
        if (eof && taken == b.size()) break;
        at += taken;
      }
      EXPECT_TRUE(got == bytes) << size << " step " << step;
      closeSourceFile(*t);
    }
  }
}

// A file that grows while it is sent: no more than the size ZFILE gave.
TEST_F(FileSource, FileThatGrowsMeanwhileEndsAtItsOpeningSize) {
  open("a.bin", std::string(3000, 'a'));
  dir.write("a.bin", std::string(9000, 'b'));
  bool eof = false;
  // 3000 - 2048 = 952. The letter b shows that the read came after the rewrite, so the size noted
  // at opening is what cuts the block.
  EXPECT_EQ(block(2048, eof), std::string(952, 'b'));
  EXPECT_TRUE(eof);
}

TEST_F(FileSource, MaskGivesItsDirectoryAsSpelledAndEveryFileButDirectories) {
  std::filesystem::create_directories(dir / "files" / "dir.zip");
  dir.write("files/b.zip", "b");
  dir.write("files/a.zip", "a");
  dir.write("files/.hidden.zip", "h");
  dir.write("files/c.txt", "c");
  const std::string linux = (dir / "files").string() + "/";
  EXPECT_EQ(names(linux + "*.zip"),
            (std::vector<std::string>{linux + ".hidden.zip", linux + "a.zip", linux + "b.zip"}));
  ::setenv("DOOR_DRIVE_Q", dir.path().c_str(), 1);
  platform::dos::resetFiles();
  // Drive and directory come back as the mask spells them, the name as it is on disk, though the
  // upper-case mask had to match a lower-case file.
  EXPECT_EQ(names("Q:\\FILES\\*.TXT"), (std::vector<std::string>{"Q:\\FILES\\c.txt"}));
  ::unsetenv("DOOR_DRIVE_Q");
}

TEST_F(FileSource, MaskErrors) {
  EXPECT_TRUE(names((dir / "none" / "*.zip").string()).empty());
  EXPECT_EQ(serial::portError, kPathNotFound);
  EXPECT_TRUE(names((dir / "*.zip").string()).empty());
  EXPECT_EQ(serial::portError, kNoFileSent);
  EXPECT_TRUE(names("").empty());
  EXPECT_EQ(serial::portError, kEmptyMask);
}

TEST_F(FileSource, FileThatCannotBeOpenedReportsTheDosError) {
  t->fileName.assign((dir / "missing.bin").string());
  openSourceFile(*t);
  EXPECT_EQ(serial::portError, platform::dos::kFileNotFound);
  EXPECT_FALSE(t->fileOpen);
}

TEST_F(FileSource, FileCrcIsTheRegisterWithoutTheFinalComplement) {
  dir.write("check.txt", "123456789");
  EXPECT_EQ(fileCrc32(port.port(), (dir / "check.txt").string()), ~0xCBF43926u);
  fileCrc32(port.port(), (dir / "missing").string());
  EXPECT_EQ(serial::portError, 10002);
}

TEST_F(FileSource, DosTimeIsLocalTimeAsUnixSeconds) {
  initTransferCalendar();
  // 2000-01-01 00:00:00 and 2026-12-22 19:30:58.
  EXPECT_EQ(dosTimeToUnix(std::uint32_t{(20 << 9) | (1 << 5) | 1} << 16), 946684800u);
  // The high word is the date, year since 1980, month and day; the low word is hours, minutes and
  // seconds halved. So 46 means 2026 and 29 means 58 seconds.
  EXPECT_EQ(
      dosTimeToUnix(std::uint32_t{(46 << 9) | (12 << 5) | 22} << 16 | (19 << 11 | 30 << 5 | 29)),
      1797967858u);
}

TEST_F(FileSource, BytesDoneTakesOffWhatIsStillQueuedLessItsFraming) {
  for (int i = 0; i < 3000; ++i) serial::portPutByte(port.port(), 'x');
  t->bytesTransferred = 10000;
  // With 3000 bytes still queued, 2960 are taken off and 40 count as framing: 10000 - 2960 = 7040,
  // which leaves 9000 - 7040 = 1960 to go.
  EXPECT_EQ(transferBytesDone(*t), 7040);
  t->fileSize = 9000;
  EXPECT_EQ(transferBytesLeft(*t), 1960);
  port.take();
  EXPECT_EQ(transferBytesDone(*t), 10000);
  // More bytes done than the file holds gives 0, not -1000.
  EXPECT_EQ(transferBytesLeft(*t), 0);
}

TEST_F(FileSource, EstimateAt9600Baud) {
  EXPECT_EQ(t->lineCps, 960);
  // 98000 bytes at 960 a second would need just over 102 seconds, so the estimate allows for more
  // than the bare data.
  EXPECT_EQ(transferEstimateSeconds(*t, 98000), 104);
  EXPECT_EQ(transferEstimateSeconds(*t, 0), 0);
  EXPECT_EQ(formatMinSec(104).view(), "  1:44");
}

TEST_F(FileSource, OnlyTheOutermostDisplayCallsReachTheDisplay) {
  // Static, so that the lambda can reach it without a capture; cleared because it outlives a
  // repeated run of the test.
  static std::vector<std::pair<bool, bool>> calls;
  calls.clear();
  setDisplayProc(*t, [](ProtocolTransfer&, bool first, bool last) {
    calls.emplace_back(first, last);
    serial::portError = 1234;  // a display cannot change the status
  });
  serial::portError = kNoHeaderYet;
  displayFirst(*t);
  displayFirst(*t);
  displayLast(*t);
  displayLast(*t);
  displayLast(*t);
  EXPECT_EQ(serial::portError, kNoHeaderYet);
  // Calls nest: the first displayFirst carries first, the displayLast that closes the outermost
  // level carries last, and the two between carry neither. The fifth call finds no level open and
  // does not reach the procedure.
  EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{
                       {true, false}, {false, false}, {false, false}, {false, true}}));
}

TEST(MinSec, MinutesRightAlignedInThreeColumnsAndGrowing) {
  struct Case {
    std::int32_t seconds;
    const char* text;
  };
  // Minutes are not split into hours, and a fourth digit widens the text: 61000 = 1016 * 60 + 40.
  for (const Case c :
       {Case{0, "  0:00"}, Case{75, "  1:15"}, Case{3600, " 60:00"}, Case{61000, "1016:40"}}) {
    EXPECT_EQ(formatMinSec(c.seconds).view(), c.text) << c.seconds;
  }
}

}  // namespace
