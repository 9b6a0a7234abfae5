// Shared text files, the sharing mode and the file-existence test on the
// DOS file services, in a temporary directory.

#include <gtest/gtest.h>

#include <string>

#include "door/files/file_services.h"
#include "door/files/shared_text_file.h"
#include "platform/dos/files.h"
#include "platform/dos/record_file.h"
#include "support/temp_dir.h"

namespace door::files {
namespace {

namespace dos = platform::dos;

// The high digit is the DOS sharing mode: 4 denies nothing, 3 denies reading, 2 denies writing and
// 1 denies both. The low digit 2 asks for read and write access.
TEST(ShareMode, ByteForEachSharing) {
  EXPECT_EQ(shareModeByte(OthersRead::kAllow, OthersWrite::kAllow), 0x42);
  EXPECT_EQ(shareModeByte(OthersRead::kAllow, OthersWrite::kDeny), 0x22);
  EXPECT_EQ(shareModeByte(OthersRead::kDeny, OthersWrite::kAllow), 0x32);
  EXPECT_EQ(shareModeByte(OthersRead::kDeny, OthersWrite::kDeny), 0x12);
}

// Assigning a shared file changes the default open mode, which belongs to the whole process.
// TearDown puts it back to plain read/write and drops open handles, so no test inherits another's
// sharing.
class SharedTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dos::resetFiles(); }
  void TearDown() override {
    dos::resetFiles();
    dos::setDefaultOpenMode(dos::kAccessReadWrite);
  }

  std::string path(std::string_view name) const { return (dir / name).string(); }

  // Also sets the default open mode from read and write, which the sharing tests check right after
  // the call.
  void assign(SharedTextFile& file, std::string_view name, OthersRead read = OthersRead::kAllow,
              OthersWrite write = OthersWrite::kAllow) {
    assignSharedText(file, path(name), read, write);
  }

  // Reads a whole file through readLine.
  std::vector<std::string> lines(std::string_view name) {
    SharedTextFile file;
    assign(file, name);
    EXPECT_EQ(resetText(file), dos::kOk);
    std::vector<std::string> out;
    for (;;) {
      // The end is tested before each read, so an empty file gives no lines and a closing CR LF
      // adds no empty one.
      const auto eof = textEof(file);
      EXPECT_TRUE(eof.ok());
      if (eof.value) break;
      base::Text line;
      EXPECT_EQ(readLine(file, line), dos::kOk);
      out.push_back(line.str());
    }
    EXPECT_EQ(closeText(file), dos::kOk);
    return out;
  }

  test_support::TempDir dir;
};

using Lines = std::vector<std::string>;

// CR LF, a lone LF and a lone CR each end one line, so "a\r\n\r\nb\r\n" gives three lines and not
// five. Ctrl-Z hides all that follows it. The literal holding it is split because C and D are hex
// digits and would be taken into the \x1a escape.
TEST_F(SharedTextFileTest, LineEndsAndTheCtrlZEnd) {
  const struct {
    const char* content;
    Lines expected;
  } cases[] = {
      {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"AB\x1a"
       "CD\r\n",
       {"AB"}},
      {"\x1a", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    dir.write("T.TXT", c.content);
    EXPECT_EQ(lines("T.TXT"), c.expected) << c.content;
  }
}

TEST_F(SharedTextFileTest, LongLinesAndBufferRefills) {
  const std::string longLine(300, 'x');
  std::string content;
  for (int i = 0; i < 40; ++i) content += "line " + std::to_string(i) + "\r\n";
  content += longLine + "\r\nafter";
  dir.write("LONG.TXT", content);
  const Lines got = lines("LONG.TXT");
  // 40 short lines, the long one and "after" make 42. If the 45 characters cut from the 300 came
  // back as a line of their own, there would be 43.
  ASSERT_EQ(got.size(), 42u);
  EXPECT_EQ(got[39], "line 39");
  EXPECT_EQ(got[40], std::string(255, 'x'));  // the rest of a long line is skipped
  EXPECT_EQ(got[41], "after");
}

// The a's leave room for just one more byte in the buffer, so CR is the last byte of one fill and
// LF the first of the next. skipLine has to take both, or the peek below would find the LF instead
// of 'b'.
TEST_F(SharedTextFileTest, CharactersPeekAndEndOfLine) {
  // CR LF split across the buffer boundary.
  const std::string content = std::string(SharedTextFile::kBufferSize - 1, 'a') + "\r\nb\x1a";
  dir.write("C.TXT", content);
  SharedTextFile file;
  assign(file, "C.TXT");
  ASSERT_EQ(resetText(file), dos::kOk);
  EXPECT_EQ(skipLine(file), dos::kOk);
  EXPECT_FALSE(textEoln(file).value);
  // Peeking does not move the position: the read that follows returns the same 'b'. Ctrl-Z is then
  // next, which counts as end of file and end of line alike.
  EXPECT_EQ(peekChar(file).value, 'b');
  char c = 0;
  EXPECT_EQ(readChar(file, c), dos::kOk);
  EXPECT_EQ(c, 'b');
  EXPECT_TRUE(textEof(file).value);
  EXPECT_TRUE(textEoln(file).value);
  // At the end: Ctrl-Z, and the position stays.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(readChar(file, c), dos::kOk);
    EXPECT_EQ(c, '\x1a');
  }
  EXPECT_TRUE(textEof(file).value);
}

// One record is opened three times after a single assign, since closing keeps the name. The open
// mode shows the access each call asks for: 0x41 is write only, 0x42 read and write, both with the
// deny-none sharing given at the assign.
TEST_F(SharedTextFileTest, RewriteAppendAndCreateOnAppend) {
  SharedTextFile file;
  assign(file, "OUT.TXT");
  ASSERT_EQ(rewriteText(file), dos::kOk);
  EXPECT_EQ(file.openMode, 0x41);
  const std::string big(200, 'z');
  EXPECT_EQ(writeText(file, big), dos::kOk);
  EXPECT_EQ(writeLine(file, "end"), dos::kOk);
  EXPECT_EQ(closeText(file), dos::kOk);
  EXPECT_EQ(dir.read("OUT.TXT"), big + "end\r\n");

  ASSERT_EQ(appendText(file), dos::kOk);
  EXPECT_EQ(file.state, TextFileState::kOutput);
  EXPECT_EQ(file.openMode, 0x42);
  // writeText adds no line end, so "more" lands right after the CR LF that writeLine left and
  // stays unterminated.
  EXPECT_EQ(writeText(file, "more"), dos::kOk);
  EXPECT_EQ(closeText(file), dos::kOk);
  EXPECT_EQ(dir.read("OUT.TXT"), big + "end\r\nmore");

  // Rewriting empties the file.
  ASSERT_EQ(rewriteText(file), dos::kOk);
  EXPECT_EQ(closeText(file), dos::kOk);
  EXPECT_EQ(dir.read("OUT.TXT"), "");

  // Appending to a file that does not exist creates it, where resetText would report
  // kFileNotFound.
  SharedTextFile fresh;
  assign(fresh, "NEW.TXT");
  ASSERT_EQ(appendText(fresh), dos::kOk);
  EXPECT_EQ(writeLine(fresh, "first"), dos::kOk);
  EXPECT_EQ(closeText(fresh), dos::kOk);
  EXPECT_EQ(dir.read("NEW.TXT"), "first\r\n");
}

TEST_F(SharedTextFileTest, WritesReachTheFileAtEachCall) {
  SharedTextFile file;
  assign(file, "W.TXT");
  ASSERT_EQ(rewriteText(file), dos::kOk);
  EXPECT_EQ(writeText(file, "seen"), dos::kOk);
  // The file is read while still open, so the text must have left the buffer by the end of the
  // write call; bufferPos 0 confirms that nothing waits for the close.
  EXPECT_EQ(dir.read("W.TXT"), "seen");
  EXPECT_EQ(file.bufferPos, 0);
}

TEST_F(SharedTextFileTest, DestructionClosesAndKeepsWrittenText) {
  {
    // There is no closeText in this block: the destructor has to close the handle.
    SharedTextFile file;
    assign(file, "D.TXT");
    ASSERT_EQ(rewriteText(file), dos::kOk);
    EXPECT_EQ(writeText(file, "kept"), dos::kOk);
  }
  EXPECT_EQ(dir.read("D.TXT"), "kept");
  // The handle went with it: the file can be opened denying everyone.
  const auto exclusive = dos::open(path("D.TXT"), dos::kAccessReadWrite | dos::kShareDenyAll);
  EXPECT_TRUE(exclusive.ok());
  if (exclusive.ok()) dos::close(exclusive.value);
}

// Failures come back as result codes and leave the record usable. A closed file, a file open in
// the wrong direction and a record never assigned each have their own code.
TEST_F(SharedTextFileTest, ErrorsAsIoResults) {
  SharedTextFile unassigned;
  EXPECT_EQ(resetText(unassigned), dos::kFileNotAssigned);

  SharedTextFile file;
  assign(file, "MISSING.TXT");
  // A failed open leaves the state closed and no handle behind, so closing afterwards reports
  // kFileNotOpen instead of touching some other handle.
  EXPECT_EQ(resetText(file), dos::kFileNotFound);
  EXPECT_EQ(file.state, TextFileState::kClosed);
  EXPECT_EQ(file.handle, dos::kNoHandle);
  EXPECT_EQ(closeText(file), dos::kFileNotOpen);
  char c = 0;
  EXPECT_EQ(readChar(file, c), dos::kFileNotOpen);

  // Append may create a missing file, but not a missing directory.
  assign(file, "NODIR/X.TXT");
  EXPECT_EQ(rewriteText(file), dos::kPathNotFound);
  EXPECT_EQ(appendText(file), dos::kPathNotFound);

  assign(file, "IO.TXT");
  ASSERT_EQ(rewriteText(file), dos::kOk);
  // A refused read does not close the file; the closeText below still succeeds.
  EXPECT_EQ(readChar(file, c), dos::kFileNotOpenForInput);
  EXPECT_EQ(textEof(file).error, dos::kFileNotOpenForInput);
  EXPECT_EQ(closeText(file), dos::kOk);
  ASSERT_EQ(resetText(file), dos::kOk);
  EXPECT_EQ(writeText(file, "x"), dos::kFileNotOpenForOutput);
  EXPECT_EQ(closeText(file), dos::kOk);
}

// The holder has read and write access, so our deny-none sharing never conflicts with it. What
// decides is whether the holder's sharing lets others read, because resetText asks for read access
// only.
TEST_F(SharedTextFileTest, SharingWithAnotherHolder) {
  dir.write("SCREEN.ANS", "hello\r\n");
  const struct {
    std::uint8_t holderSharing;
    bool readable;
  } cases[] = {
      {dos::kShareDenyNone, true},
      {dos::kShareDenyWrite, true},
      {dos::kShareDenyRead, false},
      {dos::kShareDenyAll, false},
  };
  for (const auto& c : cases) {
    const auto holder = dos::open(path("SCREEN.ANS"), dos::kAccessReadWrite | c.holderSharing);
    ASSERT_TRUE(holder.ok());
    SharedTextFile file;
    assign(file, "SCREEN.ANS");
    EXPECT_EQ(dos::defaultOpenMode(), 0x42);
    const ErrorCode opened = resetText(file);
    EXPECT_EQ(opened == dos::kOk, c.readable) << int{c.holderSharing} << " gave " << opened;
    if (opened == dos::kOk) {
      // The default mode is 0x42, but the open uses 0x40: the sharing digit is kept and the access
      // digit replaced by read.
      EXPECT_EQ(file.openMode, 0x40);
      base::Text line;
      EXPECT_EQ(readLine(file, line), dos::kOk);
      EXPECT_EQ(line.str(), "hello");
      EXPECT_EQ(closeText(file), dos::kOk);
    } else {
      EXPECT_EQ(file.state, TextFileState::kClosed);
    }
    // Closed in each round, or this handle would stand in the way of the next round's open with
    // stricter sharing.
    dos::close(holder.value);
  }
}

// The other direction: our file is open first, and its deny-write sharing decides about later
// opens. A reader gets in, a writer is refused even though it denies nothing itself.
TEST_F(SharedTextFileTest, OurDenyWriteKeepsWritersOut) {
  dir.write("DROP.TXT", "x");
  SharedTextFile file;
  assign(file, "DROP.TXT", OthersRead::kAllow, OthersWrite::kDeny);
  EXPECT_EQ(dos::defaultOpenMode(), 0x22);
  ASSERT_EQ(resetText(file), dos::kOk);
  EXPECT_EQ(file.openMode, 0x20);
  const auto reader = dos::open(path("DROP.TXT"), dos::kAccessRead | dos::kShareDenyNone);
  EXPECT_TRUE(reader.ok());
  if (reader.ok()) dos::close(reader.value);
  const auto writer = dos::open(path("DROP.TXT"), dos::kAccessWrite | dos::kShareDenyNone);
  EXPECT_FALSE(writer.ok());
  if (writer.ok()) dos::close(writer.value);
  EXPECT_EQ(closeText(file), dos::kOk);
}

TEST_F(SharedTextFileTest, NameIsCutTo79Characters) {
  SharedTextFile file;
  assignSharedText(file, std::string(100, 'N'), OthersRead::kAllow, OthersWrite::kAllow);
  EXPECT_EQ(file.nameView(), std::string(79, 'N'));
  // The length is passed explicitly so that the NUL and "CD" reach the function; the name then
  // ends at the NUL.
  assignSharedText(file, std::string_view("AB\0CD", 5), OthersRead::kAllow, OthersWrite::kAllow);
  EXPECT_EQ(file.nameView(), "AB");
}

// Names match in any case and may hold wildcards, and a leading dot hides nothing. A directory
// does not count as a file, and a missing path or an empty name gives false, not an error.
TEST_F(SharedTextFileTest, FileExists) {
  dir.write("CUSTOM.ANS", "x");
  dir.write(".hidden", "x");
  std::filesystem::create_directory(dir / "SUBDIR");
  EXPECT_TRUE(fileExists(path("CUSTOM.ANS")));
  EXPECT_TRUE(fileExists(path("custom.ans")));
  EXPECT_TRUE(fileExists(path(".hidden")));
  EXPECT_TRUE(fileExists(path("*.ANS")));
  EXPECT_FALSE(fileExists(path("CUSTOM.ASC")));
  EXPECT_FALSE(fileExists(path("SUBDIR")));
  EXPECT_FALSE(fileExists(path("NODIR/CUSTOM.ANS")));
  EXPECT_FALSE(fileExists(""));
  // Whatever follows the 79th character is not part of the name.
  const std::size_t prefix = path("").size();
  // Guards the subtraction below against wrapping and leaves at least ten characters for the stem.
  ASSERT_LT(prefix, 70u);
  // Fills the full path to exactly 79 characters: a prefix of 20 gives a stem of 59. With "EXTRA"
  // added, the cut brings back the name of the existing file.
  const std::string stem(79 - prefix, 'L');
  dir.write(stem, "x");
  EXPECT_TRUE(fileExists(path(stem) + "EXTRA"));
  EXPECT_TRUE(fileExists(path("CUSTOM.ANS") + std::string(1, '\0') + "EXTRA"));
}

}  // namespace
}  // namespace door::files
