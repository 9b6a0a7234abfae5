// The DOS side's environment as the program fills it from its host
// settings: a long option wins over the host's variable of the same
// setting, even with an empty value, and the rest reads through.

#include "app/dos_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/host/settings.h"

namespace app {
namespace {

TEST(SettingVariable, NamesTheDoorVariableOfALongOption) {
  const struct {
    const char* option;
    std::optional<std::string> variable;
  } cases[] = {
      {"drop", "DOOR_DROP"},
      {"drop-line", "DOOR_DROP_LINE"},
      {"drive-c", "DOOR_DRIVE_C"},
      {"com8", "DOOR_COM8"},
      {"", std::nullopt},
      {"a=b", std::nullopt},
      {"drive c", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(settingVariable(c.option), c.variable) << c.option;
}

class DosEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DOOR_DROP_LINE", "plain", 1);
    ::setenv("DOOR_DROP", "/host/DOOR.SYS", 1);
    ::setenv("DOOR_SEND_TIMEOUT", "30", 1);
  }
  void TearDown() override {
    for (const char* name : {"DOOR_DROP_LINE", "DOOR_DROP", "DOOR_SEND_TIMEOUT"}) {
      ::unsetenv(name);
    }
    platform::host::resetSettings();
    platform::dos::resetEnvironment();
  }
};

TEST_F(DosEnvironment, LongOptionsWinAndTheLastOfARepeatedOneCounts) {
  platform::host::setLongOptions(
      {"-N1", "--drop-line=utf8", "--drop", "--drive-d=/srv/d", "--drive-d=/srv/e"});
  fillDosEnvironment();
  using platform::dos::environment;
  EXPECT_EQ(environment("DOOR_DROP_LINE"), "utf8");
  EXPECT_EQ(environment("DOOR_DROP"), "");  // "--drop" alone hides the host's
  EXPECT_EQ(environment("DOOR_DRIVE_D"), "/srv/e");
  EXPECT_EQ(environment("DOOR_SEND_TIMEOUT"), "30");
  EXPECT_EQ(environment("DOOR_COM1"), std::nullopt);

  platform::dos::resetEnvironment();
  EXPECT_EQ(environment("DOOR_DROP_LINE"), "plain");
}

}  // namespace
}  // namespace app
