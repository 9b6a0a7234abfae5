#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console/text_console.h"
#include "platform/dos/process.h"
#include "platform/hw/clock.h"

namespace platform::dos {
namespace {

class ExitChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcess();
    // Without this, the first exitProgram would end the test program itself.
    setExitThrows(true);
  }
  void TearDown() override {
    resetProcess();
    setExitThrows(false);
  }

  // Runs body, which must end the program; returns the exit code.
  template <typename F>
  int endWith(F body) {
    try {
      body();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  // Each handler adds its letter here, so the string shows the order they ran in.
  std::string trace;
};

TEST_F(ExitChainTest, HandlersRunInReverseOrderOfInstallation) {
  for (char name : {'A', 'B', 'C'}) installExitHandler([this, name] { trace += name; });
  EXPECT_EQ(endWith([] { exitProgram(3); }), 3);
  EXPECT_EQ(trace, "CBA");
  EXPECT_EQ(exitCode(), 3);
  // The chain has run: a second end runs nothing again.
  EXPECT_EQ(endWith([] { exitProgram(0); }), 0);
  EXPECT_EQ(trace, "CBA");
}

TEST_F(ExitChainTest, HandlerEndingAgainContinuesWithTheRestAndTheNewCode) {
  installExitHandler([this] { trace += 'A'; });
  installExitHandler([this] {
    trace += 'B';
    runtimeError(101);  // say the drop file could not be written back
  });
  installExitHandler([this] {
    trace += 'C';
    throw std::runtime_error("a handler failing otherwise stops nothing");
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(endWith([] { exitProgram(0); }), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime error 101\n");
  EXPECT_EQ(trace, "CBA");

  // After a run-time error the first cause is still told, then the
  // handler's; the handler's code is the exit code.
  installExitHandler([] { runtimeError(101, "DOOR.SYS: No space left on device"); });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(endWith([] { runtimeError(39, "WALLREC.DAT: No space left on device"); }), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Runtime error 39\nWALLREC.DAT: No space left on device\n"
            "Runtime error 101\nDOOR.SYS: No space left on device\n");
}

TEST_F(ExitChainTest, RuntimeErrorIsReportedAfterTheChain) {
  console::reset();
  installExitHandler([] {
    // A handler that clears the screen must not take the report with it.
    console::clearWindow();
  });
  ::testing::internal::CaptureStderr();
  // The exit code keeps only the low byte: 0x0165 is 357, reported in full, while the process code
  // is 0x65, or 101.
  EXPECT_EQ(endWith([] { runtimeError(0x0165); }), 0x65);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime error 357\n");
  EXPECT_EQ(console::snapshotText().substr(0, 17), "Runtime error 357");
  // The report ends its line, leaving the cursor on the second.
  EXPECT_EQ(console::whereY(), 2);

  // Ending normally from a handler drops the pending report.
  installExitHandler([] { exitProgram(0); });
  ::testing::internal::CaptureStderr();
  // The earlier handler is used up, so only the new one runs, and its normal end replaces code 2.
  EXPECT_EQ(endWith([] { runtimeError(2); }), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

using ExitChainDeathTest = ExitChainTest;

TEST_F(ExitChainDeathTest, TheProcessEndsWithTheCodeAfterTheChain) {
  // The child must really exit. Its handlers write to stderr because changes to trace in the child
  // would not reach the parent.
  setExitThrows(false);
  EXPECT_EXIT(
      {
        installExitHandler([] { std::fputs("first installed\n", stderr); });
        installExitHandler([] { std::fputs("last installed\n", stderr); });
        exitProgram(97);
      },
      ::testing::ExitedWithCode(97), "last installed\nfirst installed\n");
  // The anchored pattern also shows that no handler of the first child is left in the parent.
  EXPECT_EXIT(runtimeError(103), ::testing::ExitedWithCode(103), "^Runtime error 103\n$");
}

TEST(ProcessServicesTest, ArgumentsEnvironmentAndClock) {
  const char* const argv[] = {"korvali", "-N1", "--drive-c=/srv/bbs", nullptr};
  setArguments(3, argv);
  EXPECT_EQ(arguments(), (std::vector<std::string>{"-N1", "--drive-c=/srv/bbs"}));
  resetProcess();
  EXPECT_TRUE(arguments().empty());

  ::setenv("KORVALI_TEST_VARIABLE", "C:\\PCB", 1);
  EXPECT_EQ(environment("KORVALI_TEST_VARIABLE"), "C:\\PCB");
  ::unsetenv("KORVALI_TEST_VARIABLE");
  EXPECT_EQ(environment("KORVALI_TEST_VARIABLE"), std::nullopt);
  EXPECT_EQ(environment("A=B"), std::nullopt);

  // The program's entries hide the host's variables, an empty one too,
  // until the process is reset.
  ::setenv("KORVALI_TEST_VARIABLE", "host", 1);
  setEnvironmentEntry("KORVALI_TEST_VARIABLE", "");
  setEnvironmentEntry("KORVALI_TEST_ENTRY", "C:\\DOOR");
  setEnvironmentEntry("A=B", "ignored");
  EXPECT_EQ(environment("KORVALI_TEST_VARIABLE"), "");
  EXPECT_EQ(environment("KORVALI_TEST_ENTRY"), "C:\\DOOR");
  EXPECT_EQ(environment("A=B"), std::nullopt);
  resetProcess();
  EXPECT_EQ(environment("KORVALI_TEST_VARIABLE"), "host");
  EXPECT_EQ(environment("KORVALI_TEST_ENTRY"), std::nullopt);
  ::unsetenv("KORVALI_TEST_VARIABLE");

  hw::LocalDateTime start;
  start.year = 2024;
  start.month = 12;
  start.day = 31;
  start.dayOfWeek = 2;
  start.hour = 23;
  start.minute = 59;
  start.second = 59;
  start.hundredths = 50;
  hw::useTestClock(start);
  hw::advanceTestClock(600);  // into the new year
  const TimeOfDay time = timeOfDay();
  const Date today = date();
  hw::useHostClock();
  EXPECT_EQ(time.hour, 0);
  EXPECT_EQ(time.minute, 0);
  EXPECT_EQ(time.second, 0);
  EXPECT_EQ(time.hundredths, 10);
  EXPECT_EQ(today.year, 2025);
  EXPECT_EQ(today.month, 1);
  EXPECT_EQ(today.day, 1);
  EXPECT_EQ(today.dayOfWeek, 3);
}

}  // namespace
}  // namespace platform::dos
