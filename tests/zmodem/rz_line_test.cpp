// The send command against rz over a pty: every file arrives as it was.

#include <gtest/gtest.h>

#include "platform/bios/keyboard.h"
#include "platform/host/poll.h"
#include "zmodem/rz_line.h"
#include "zmodem/send_file.h"

namespace {

using zmodem_test::randomBytes;
using zmodem_test::RzLine;

// The sizes are no data at all, exactly one block of 1024, and 20000, which is 19 blocks and a
// rest of 544.
TEST(RzLine, SingleFilesOfEveryEdgeSizeArriveIdentical) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  for (const Case c : {Case{"empty.bin", 0}, Case{"exact.bin", 1024}, Case{"odd.bin", 20000}}) {
    // A new line for each size, since each run waits for its rz to end.
    RzLine line;
    const std::string bytes = randomBytes(c.size, 7);
    line.writeFile(c.name, bytes);
    EXPECT_TRUE(zmodem::zmodemSendFile((line.outbox() / c.name).string())) << c.name;
    // The text after << is evaluated only when the check fails, after waitForRz() has filled it.
    EXPECT_EQ(line.waitForRz().code, 0) << line.rzMessages();
    // Compared inside EXPECT_TRUE, so that a failure does not print thousands of binary bytes.
    EXPECT_TRUE(line.received(c.name) == bytes) << c.name;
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
