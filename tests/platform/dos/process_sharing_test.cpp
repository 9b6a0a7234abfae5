// Sharing and renaming seen from two processes at once.

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "dos_fixture.h"
#include "platform/dos/files.h"

namespace platform::dos {
namespace {

using testing::ChildProcess;
using testing::DriveCTest;

class TwoProcessesTest : public DriveCTest {};

TEST_F(TwoProcessesTest, DenyWriteHolderLetsOthersReadButNotWrite) {
  dir.write("PCEDOOR.DA1", "drop record");
  // The child sends its byte only after the open, so once the parent has received 'y' the claim is
  // in place and the checks below cannot run too early.
  ChildProcess holder([](int fromParent, int toParent) {
    const Result<Handle> held = open("C:\\PCEDOOR.DA1", kAccessReadWrite | kShareDenyWrite);
    ChildProcess::sendTo(toParent, held.ok() ? 'y' : 'n');
    ChildProcess::receiveFrom(fromParent);  // hold until the parent is done
    return 0;
  });
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.receive(), 'y');

  struct Case {
    std::uint8_t mode;
    ErrorCode error;
  };
  // Each request must get past two questions: does the holder deny what it wants, and does it deny
  // what the holder does? The holder reads, writes and denies writing, so only a reader that
  // denies nothing gets in. Compatibility mode counts as denying nothing.
  const Case cases[] = {
      {kAccessWrite | kShareDenyNone, kSharingViolation},
      {kAccessReadWrite | kShareDenyWrite, kSharingViolation},
      {kAccessReadWrite | kShareCompatibility, kSharingViolation},
      {kAccessRead | kShareDenyWrite, kSharingViolation},  // the holder writes
      {kAccessRead | kShareDenyRead, kSharingViolation},   // the holder reads
      {kAccessRead | kShareDenyNone, kOk},
      {kAccessRead | kShareCompatibility, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const Result<Handle> opened = open("C:\\pcedoor.da1", c.mode);
    EXPECT_EQ(opened.error, c.error);
    if (opened.ok()) {
      std::array<std::uint8_t, 4> buffer{};
      // A permitted open must also be able to read, so four bytes of the record are fetched
      // through it.
      EXPECT_EQ(read(opened.value, buffer).value, 4);
      close(opened.value);
    }
  }
  // Create would empty the file, so it has to respect the claim of the other process and fail
  // before it touches the contents.
  EXPECT_EQ(create("C:\\PCEDOOR.DA1", 0).error, kSharingViolation);
  EXPECT_EQ(dir.read("PCEDOOR.DA1"), "drop record");

  EXPECT_EQ(holder.wait(), 0);
  // The holder's claims went with its process.
  const Result<Handle> writer = open("C:\\PCEDOOR.DA1", kAccessWrite | kShareDenyAll);
  // Deny-all succeeds only when nobody else has the file open, so this also shows that the parent
  // closed each handle it got in the loop.
  EXPECT_TRUE(writer.ok());
}

TEST_F(TwoProcessesTest, AReaderRefusesDenyReadButAllowsDenyWrite) {
  dir.write("WALLREC.DAT", "");
  const Result<Handle> reader = open("C:\\WALLREC.DAT", kAccessRead | kShareDenyNone);
  ASSERT_TRUE(reader.ok());
  // This child needs no messages: the parent's handle is already open when it starts and stays
  // open until it has ended.
  ChildProcess other([](int, int) {
    const ErrorCode denyRead = open("C:\\WALLREC.DAT", kAccessWrite | kShareDenyRead).error;
    const ErrorCode denyWrite = open("C:\\WALLREC.DAT", kAccessReadWrite | kShareDenyWrite).error;
    // The exit code tells the two checks apart: 1 means deny-read was not refused, 2 means
    // deny-write was not allowed, and 3 means both.
    return (denyRead == kSharingViolation ? 0 : 1) | (denyWrite == kOk ? 0 : 2);
  });
  EXPECT_EQ(other.wait(), 0);
}

// When the holder lets go, one waiter is woken and may open the file; the
// next sleeps on until the first gives up its turn, so a release does not
// send every waiting node at the file at once.
TEST_F(TwoProcessesTest, WaitersForAHeldFileAreWokenOneAtATime) {
  dir.write("USERREC.DAT", "tally");
  constexpr std::uint8_t kRewrite = kAccessReadWrite | kShareDenyWrite;
  const auto waiter = [](int fromParent, int toParent) {
    WaitingTurn turn;
    ChildProcess::receiveFrom(fromParent);  // the file is held now
    ChildProcess::sendTo(toParent, 'w');
    const ErrorCode waited = awaitRelease("C:\\USERREC.DAT", kRewrite, 10'000, turn);
    ChildProcess::sendTo(toParent, waited == kOk ? 'r' : 'x');
    ChildProcess::receiveFrom(fromParent);  // keeps its turn until told
    return 0;
  };
  ChildProcess first(waiter);
  ChildProcess second(waiter);
  // Held once they are forked: a child keeps what the parent has open.
  const Result<Handle> held = open("C:\\USERREC.DAT", kRewrite);
  ASSERT_TRUE(held.ok());
  first.send('h');
  second.send('h');
  ASSERT_EQ(first.receive(), 'w');
  ASSERT_EQ(second.receive(), 'w');
  ::usleep(200'000);  // both asleep in their waits
  close(held.value);

  ChildProcess* woken = nullptr;
  for (int look = 0; look < 500 && woken == nullptr; ++look) {
    if (first.sentWithin(10)) woken = &first;
    else if (second.sentWithin(10)) woken = &second;
  }
  ASSERT_NE(woken, nullptr);
  ChildProcess& other = woken == &first ? second : first;
  EXPECT_EQ(woken->receive(), 'r');
  EXPECT_FALSE(other.sentWithin(300));
  woken->send('g');
  EXPECT_EQ(woken->wait(), 0);
  ASSERT_TRUE(other.sentWithin(10'000));
  EXPECT_EQ(other.receive(), 'r');
}

// The writer replaces the file over and over while the reader opens it:
// the name must be there every time, with a complete file behind it.
TEST_F(TwoProcessesTest, RenameOverATargetNeverLetsItGoMissing) {
  constexpr int kReplacements = 300;
  // Bounds the loop, so the reader ends even if the signal from the writer never comes.
  constexpr int kMaxReads = 200000;
  const std::string first = "version 00000";
  dir.write("WALLREC.DAT", first);
  ChildProcess reader([&first](int fromParent, int toParent) {
    ChildProcess::sendTo(toParent, 'r');
    int reads = 0;
    int failures = 0;
    bool writerDone = false;
    while (!writerDone && reads < kMaxReads) {
      const Result<Handle> opened = open("C:\\wallrec.dat", kAccessRead | kShareDenyNone);
      ++reads;
      if (!opened.ok()) {
        ++failures;
      } else {
        std::array<std::uint8_t, 64> buffer{};
        // A count other than 13 bytes would mean that the name led to a file not yet fully
        // written.
        if (read(opened.value, buffer).value != first.size()) ++failures;
        close(opened.value);
      }
      // The writer closes its end when it has finished.
      pollfd done{.fd = fromParent, .events = POLLIN, .revents = 0};
      // With a timeout of 0 poll only looks and does not wait. The parent sends no bytes on this
      // pipe, so a result above 0 means that its end was closed.
      writerDone = ::poll(&done, 1, 0) > 0;
    }
    // Too few reads would prove nothing about the renames, so more than 30 are required before the
    // reader reports 'm'.
    ChildProcess::sendTo(toParent, reads > kReplacements / 10 ? 'm' : 'f');
    // An exit status holds only eight bits, so 256 failures would look like 0. The cap prevents
    // that.
    return failures > 100 ? 100 : failures;
  });
  ASSERT_EQ(reader.receive(), 'r');
  for (int i = 1; i <= kReplacements; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "version %05d", i);
    // The previous rename took this name away, so each round creates the file afresh.
    const Result<Handle> created = create("C:\\WALLBACK.~~~", 0);
    ASSERT_TRUE(created.ok());
    write(created.value, {reinterpret_cast<const std::uint8_t*>(text), first.size()});
    // The new version is written and closed under its temporary name first; only then does the
    // rename put it behind the name being read.
    close(created.value);
    ASSERT_EQ(rename("C:\\WALLBACK.~~~", "C:\\WALLREC.DAT"), kOk);
  }
  // This has to come before the receive: the reader reports only after its loop ends, and the
  // closed pipe is what ends it.
  reader.closeToChild();
  EXPECT_EQ(reader.receive(), 'm');  // the reader did read while renames went on
  EXPECT_EQ(reader.wait(), 0);
  EXPECT_EQ(dir.read("WALLREC.DAT"), "version 00300");
}

}  // namespace
}  // namespace platform::dos
