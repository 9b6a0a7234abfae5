// The send command against rz over a pty: every file arrives as it was.

#include <gtest/gtest.h>

#include "platform/bios/keyboard.h"
#include "platform/host/poll.h"
#include "zmodem/rz_line.h"
#include "zmodem/send_file.h"

namespace {

using zmodem_test::randomBytes;
using zmodem_test::RzLine;

// Sizes around every block and read-ahead edge, to rz and to an rz that
// wants control bytes escaped. "*" then 0x01 every 997 bytes makes the
// sender cut blocks short for the second, so that they start off the
// 1024-byte grid up to the end of the file.
TEST(RzLine, FilesOfEveryEdgeSizeArriveIdenticalWithAndWithoutEscapedControls) {
  const std::vector<std::size_t> sizes = {0,    1,    101,  1023, 1024,  1025,  8000,
                                          8191, 8192, 8193, 9000, 16383, 16384, 16385};
  for (const bool escapeControls : {false, true}) {
    RzLine line(
        {.args = escapeControls ? std::vector<std::string>{"-e"} : std::vector<std::string>{}});
    std::vector<std::string> files;
    for (const std::size_t size : sizes) {
      std::string bytes = randomBytes(size, static_cast<unsigned>(size));
      for (std::size_t at = 100; at + 2 <= size; at += 997) {
        bytes[at] = '*';
        bytes[at + 1] = '\x01';
      }
      files.push_back(bytes);
      line.writeFile("f" + std::to_string(size) + ".bin", bytes);
    }
    EXPECT_TRUE(zmodem::zmodemSendFile((line.outbox() / "*.bin").string())) << escapeControls;
    EXPECT_EQ(line.waitForRz().code, 0) << line.rzMessages();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "f" + std::to_string(sizes[i]) + ".bin";
      const std::string got = line.received(name);
      EXPECT_TRUE(got == files[i])
          << name << (escapeControls ? " rz -e" : " rz") << ": " << got.size() << " bytes";
    }
  }
}

TEST(RzLine, WildcardBatchSendsEveryMatchAndNothingElse) {
  RzLine line;
  line.writeFile("a.zip", randomBytes(3000, 1));
  line.writeFile("b.zip", randomBytes(70000, 2));
  line.writeFile("c.txt", "not this one");
  // No shell is involved: the mask reaches the send code with its star, and that code finds the
  // matches.
  EXPECT_TRUE(zmodem::zmodemSendFile((line.outbox() / "*.zip").string()));
  EXPECT_EQ(line.waitForRz().code, 0) << line.rzMessages();
  EXPECT_TRUE(line.received("a.zip") == randomBytes(3000, 1));
  EXPECT_TRUE(line.received("b.zip") == randomBytes(70000, 2));
  EXPECT_EQ(line.received("c.txt"), "<missing>");
}

TEST(RzLine, ReceiverThatAsksForControlBytesEscapedGetsThemEscaped) {
  RzLine line({.args = {"-e"}});
  const std::string bytes = randomBytes(50000, 3);
  line.writeFile("ctl.bin", bytes);
  EXPECT_TRUE(zmodem::zmodemSendFile((line.outbox() / "ctl.bin").string()));
  EXPECT_EQ(line.waitForRz().code, 0) << line.rzMessages();
  EXPECT_TRUE(line.received("ctl.bin") == bytes);
}

TEST(RzLine, Utf8LineCarriesTheStreamUnconverted) {
  // Random bytes from 0x80 up are rarely valid UTF-8, so a line that converted them would change
  // the file.
  RzLine line({.utf8 = platform::host::Utf8::kOn});
  const std::string bytes = randomBytes(300000, 5);
  line.writeFile("raw.bin", bytes);
  EXPECT_TRUE(zmodem::zmodemSendFile((line.outbox() / "raw.bin").string()));
  EXPECT_EQ(line.waitForRz().code, 0) << line.rzMessages();
  EXPECT_TRUE(line.received("raw.bin") == bytes);
}

TEST(RzLine, EscOnTheLocalKeyboardCancelsAndRzSaysSo) {
  RzLine line;
  // Large enough for the transfer to be still running when the key comes.
  line.writeFile("big.bin", randomBytes(20 * 1024 * 1024, 6));
  int rounds = 0;
  const int hook = platform::host::addRoundHook([&rounds] {
    // The equality pushes the key once, at the thirtieth polling round.
    if (++rounds == 30) platform::bios::pushKey(27);
  });
  EXPECT_FALSE(zmodem::zmodemSendFile((line.outbox() / "big.bin").string()));
  // The hook refers to the local counter and waitForRz() goes on polling, so it is removed as soon
  // as the send returns.
  platform::host::removeRoundHook(hook);
  EXPECT_NE(line.waitForRz().code, 0);
  // rz drops the half-received file, or names the cancel when it came
  // before the data.
  const std::string said = line.rzMessages();
  EXPECT_TRUE(said.find("removed") != std::string::npos || said.find("ZCAN") != std::string::npos)
      << said;
  EXPECT_EQ(line.received("big.bin"), "<missing>");
}

}  // namespace
