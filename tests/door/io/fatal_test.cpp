#include <gtest/gtest.h>

#include "door/io/fatal.h"
#include "door_fixture.h"

namespace door::io {
namespace {

using testing::DoorTest;

class Fatal : public DoorTest {};

TEST_F(Fatal, ToCallerTellsBothSidesAndEndsWithTheCode) {
  goRemote(true);
  EXPECT_EQ(exitCodeOf([] { fatalToCaller(97, "Times up 4 today... Hanging upp phone!"); }), 97);
  EXPECT_EQ(line().sent, "\r\nTimes up 4 today... Hanging upp phone!\x07\r\n");
  EXPECT_EQ(localTranscript(), "\r\nTimes up 4 today... Hanging upp phone!\r\nExit code: 97\r\n");
  EXPECT_EQ(platform::dos::exitCode(), 97);
}

TEST_F(Fatal, LocalTellsOnlyTheConsoleAndTakesNoColourCodes) {
  goRemote(true);
  EXPECT_EQ(exitCodeOf([] { fatalLocal(202, "|15Failed to open port..."); }), 202);
  EXPECT_EQ(line().sent, "");
  EXPECT_NE(localTranscript().find("\r\n|15Failed to open port..."), std::string::npos);
  EXPECT_NE(localTranscript().find("Error code: 202\r\n"), std::string::npos);
}

TEST_F(Fatal, ExitChainRunsBeforeTheEnd) {
  int ran = 0;
  platform::dos::installExitHandler([&ran] { ++ran; });
  EXPECT_EQ(exitCodeOf([] { fatalLocal(99, "No carrier or carrier lost..."); }), 99);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace door::io
