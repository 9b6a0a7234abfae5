// The liner questions in one process, with the caller's keys on a
// scripted line.

#include <gtest/gtest.h>

#include "door/io/door_fixture.h"
#include "wall/visit.h"
#include "wall/wall_state.h"

namespace wall {
namespace {

class EnterLiner : public door::io::testing::DoorTest {
 protected:
  EnterLiner() {
    resetWallState();
    goRemote(false);
    session().drop.setUserName("Ann");
  }
  ~EnterLiner() override { resetWallState(); }
};

TEST_F(EnterLiner, EmptyLinesAreRetakenAndEscDoesNotAnswerTheAnonymityQuestion) {
  // Enter and Esc give empty lines; at the question Esc and other keys are
  // ignored without echo until "y".
  receive("\r\x1bhello\r\x1bqY");
  const base::Text liner = enterLiner();
  EXPECT_EQ(liner.view(), "hello");
  EXPECT_EQ(wallState().wallName.view(), "Anonymous");
  EXPECT_TRUE(line().sent.ends_with("Save This Message Anonymous ? y/N Yes")) << line().sent;
}

TEST_F(EnterLiner, EnterKeepsTheCallersPaddedName) {
  receive("hi\r\r");
  EXPECT_EQ(enterLiner().view(), "hi");
  EXPECT_EQ(wallState().wallName.view(), "Ann   ");
  EXPECT_TRUE(line().sent.ends_with("y/N No")) << line().sent;
}

}  // namespace
}  // namespace wall
