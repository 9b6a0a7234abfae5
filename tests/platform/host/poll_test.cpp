/*
 * Drives the poll loop with pipes, round hooks and signals raised in the test process, and checks
 * which callbacks run and how long a wait lasts. A test registers sources or hooks, makes
 * something ready by a pipe write or a raise, then calls pollOnce and reads the counters and
 * strings the callbacks filled. Registrations, exit state and the clock outlive a single test, so
 * the fixture resets them around it. Program exit is set to throw, which lets a test see the exit
 * code and go on.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/dos/process.h"
#include "platform/host/poll.h"
#include "platform/hw/clock.h"

namespace platform::host {
namespace {

class PipeSource : public PollSource {
 public:
  PipeSource() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    readFd = fds[0];
    writeFd = fds[1];
  }
  ~PipeSource() override {
    close(readFd);
    close(writeFd);
  }
  int descriptor() const override { return readFd; }
  short events() const override { return POLLIN; }
  // Takes one byte a call; the tests write single bytes, so one round empties the pipe.
  void onReady(short revents) override {
    if ((revents & POLLIN) != 0) {
      char c;
      if (read(readFd, &c, 1) == 1) received.push_back(c);
    }
  }
  void afterPoll() override { ++rounds; }
  // The default of -1 sets no deadline, so the caller's timeout stands.
  int timeoutMs() const override { return deadlineMs; }

  int readFd = -1, writeFd = -1;
  std::string received;
  int rounds = 0;
  int deadlineMs = -1;
};

class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetPoll();
    dos::resetProcess();
    dos::setExitThrows(true);
  }
  void TearDown() override {
    resetPoll();
    dos::resetProcess();
    hw::useHostClock();
  }
};

TEST_F(PollTest, ServesReadySourcesAndRunsRoundWork) {
  PipeSource ready, quiet;
  addSource(&ready);
  addSource(&quiet);
  addSource(&ready);  // twice is once
  std::vector<int> order;
  const int first = addRoundHook([&] { order.push_back(1); });
  // Declared before the hook because the lambda reads the id when it runs, after the assignment.
  int second = 0;
  second = addRoundHook([&] {
    order.push_back(2);
    removeRoundHook(second);  // a hook may remove itself
  });
  ASSERT_EQ(write(ready.writeFd, "x", 1), 1);
  pollOnce(10'000);  // returns at once: a descriptor is ready
  pollOnce(0);
  EXPECT_EQ(ready.received, "x");
  EXPECT_EQ(ready.rounds, 2);
  // The work after a poll also comes to a source with nothing to read.
  EXPECT_EQ(quiet.rounds, 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
  removeRoundHook(first);
  removeSource(&quiet);
  pollOnce(0);
  EXPECT_EQ(quiet.rounds, 2);
}

TEST_F(PollTest, WaitsAdvanceTheTestClock) {
  hw::useTestClock(hw::LocalDateTime{});
  PipeSource source;
  addSource(&source);
  pollOnce(300);
  EXPECT_EQ(hw::monotonicMs(), 300);
  source.deadlineMs = 50;  // a source's deadline shortens the wait
  // The wait of 1000 is cut to 50, so the clock goes from 300 to 350.
  pollOnce(1000);
  EXPECT_EQ(hw::monotonicMs(), 350);
  ASSERT_EQ(write(source.writeFd, "y", 1), 1);
  pollOnce(1000);  // something was ready: no time passed
  EXPECT_EQ(hw::monotonicMs(), 350);
}

TEST_F(PollTest, TerminatingSignalsEndThroughTheExitChain) {
  installSignalHandling([](std::string_view) { dos::exitProgram(kSignalExitCode); });
  for (int signalNumber : {SIGHUP, SIGTERM, SIGINT}) {
    // Gives each signal a process that has not exited yet; the signal handling installed above has
    // to survive these resets.
    resetPoll();
    dos::resetProcess();
    dos::setExitThrows(true);
    bool chainRan = false;
    dos::installExitHandler([&] { chainRan = true; });
    raise(signalNumber);
    // The self-pipe wakes the poll at once, long timeout or not.
    try {
      pollOnce(600'000);
      ADD_FAILURE() << "no exit for signal " << signalNumber;
    } catch (const dos::ProgramExit& exit) {
      EXPECT_EQ(exit.code, kSignalExitCode);
    }
    EXPECT_TRUE(chainRan);
  }
}

TEST_F(PollTest, ASecondSignalDuringTheExitChainDoesNotRestartIt) {
  installSignalHandling([](std::string_view) { dos::exitProgram(kSignalExitCode); });
  int handlerRuns = 0;
  dos::installExitHandler([&] {
    ++handlerRuns;
    // Arrives while the exit for SIGTERM is under way; a restarted chain would count 2 runs.
    raise(SIGHUP);
    pollOnce(0);  // the chain drains output through the poll
  });
  raise(SIGTERM);
  EXPECT_THROW(pollOnce(0), dos::ProgramExit);
  EXPECT_EQ(handlerRuns, 1);
}

TEST_F(PollTest, SettledSignalsNeitherEndTheProgramAgainNorKillIt) {
  installSignalHandling([](std::string_view) { dos::exitProgram(kSignalExitCode); });
  settleSignals();
  raise(SIGHUP);   // ignored: this process goes on
  raise(SIGTERM);  // noted, and no longer acted on
  EXPECT_NO_THROW(pollOnce(0));
  // Signal dispositions belong to the process, so the handling is put back for tests that run
  // after this one.
  installSignalHandling([](std::string_view) { dos::exitProgram(kSignalExitCode); });
}

}  // namespace
}  // namespace platform::host
