/*
 * Runs whole sysop chats against a scripted session: caller bytes and console keys are queued with
 * their arrival times, the chat is started, and the bytes sent to the caller are compared.
 * Everything must be queued beforehand, ending with the console Esc, because that key is what lets
 * the chat return. The fixture supplies the two colours, the start and end screens and the sysop
 * key handler.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/core/sysop_chat.h"
#include "door/core/sysop_keys.h"
#include "door/io/door_fixture.h"
#include "door/io/key_input.h"
#include "door/session/door_session.h"
#include "support/temp_dir.h"

namespace door::core {
using session::session;

namespace {

constexpr std::uint16_t kEscKey = 0x011B;
constexpr std::uint16_t kAltC = 0x2E00;
const std::string kSysopColour = "\x1b[1;33m";
const std::string kUserColour = "\x1b[1;36m";

class SysopChat : public io::testing::DoorTest {
 protected:
  void SetUp() override {
    io::installSysopKeyHandler(handleSysopKey);
    goRemote(true);
    session().config.setChatSysopColour(kSysopColour);
    session().config.setChatUserColour(kUserColour);
    session().config.setScreensDir(screens.path().string() + "/");
    screens.write("CHATSTAR.ANS", "Hi from the sysop");
    screens.write("chatend", "Back to the door");
  }
  void TearDown() override { io::installSysopKeyHandler(nullptr); }
  test_support::TempDir screens;
};

TEST_F(SysopChat, BothSidesTypeInTheirColoursUntilTheSysopsEsc) {
  io::lastKeyRemote = true;  // the key before the chat came from the caller
  receive("ab", 100);
  receive("\x1b", 150);  // the caller's Esc does not end it
  pushKeyAt('c', 200);
  pushKeyAt(0x0E08, 300);  // Backspace
  pushKeyAt(0x1C0D, 400);  // Enter
  pushKeyAt(0x4800, 500);  // Up: no character, nothing typed
  receive("d\x01", 600);   // a control character is ignored
  pushKeyAt(kEscKey, 700);
  sysopChat();
  // The caller's "ab" carries no colour code: one goes out only when the typing side changes, and
  // the caller already typed last. The closing Esc counts as the sysop's turn, so that colour
  // appears once more before the end screen.
  EXPECT_EQ(line().sent, "\x1b[2J\x1b[HHi from the sysop\r\n\r\nab" + kSysopColour +
                             "c\x08 \x08\r\n" + kUserColour + "d" + kSysopColour +
                             "\r\n\x1b[2J\x1b[HBack to the door\r\n\r\n");
  EXPECT_FALSE(session().chatActive);
  EXPECT_FALSE(session().chatExitRequested);
}

TEST_F(SysopChat, NoColoursWithoutAnsiAndMissingScreensAreSkipped) {
  session().ansiEnabled = false;
  session().config.setScreensDir("/nonexistent/");
  io::lastKeyRemote = false;
  receive("x", 100);
  pushKeyAt('y', 200);
  pushKeyAt(kEscKey, 300);
  sysopChat();
  EXPECT_EQ(line().sent, "\x1b[2J\x1b[H\r\nxy\r\n\x1b[2J\x1b[H\r\n");
}

TEST_F(SysopChat, AltCIsClaimedAndIgnoredDuringChat) {
  io::lastKeyRemote = false;
  pushKeyAt(kAltC, 100);  // chat's own reader hands it to the sysop keys
  pushKeyAt('z', 200);
  pushKeyAt(kEscKey, 300);
  EXPECT_EQ(handleSysopKey(sysop_key::kAltC), 0);  // starts the chat
  // Searching from offset 1 skips the opening clear, so both searches agree only if one further
  // clear, the closing one, was sent.
  EXPECT_EQ(line().sent.find("\x1b[2J\x1b[H", 1),
            line().sent.rfind("\x1b[2J\x1b[H"));  // one chat only
  EXPECT_NE(line().sent.find("\r\nz\r\n"), std::string::npos) << line().sent;
}

}  // namespace
}  // namespace door::core
