#pragma once
// A temporary directory mapped as drive C:, with the DOS layer's
// process-wide state reset around each test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "support/temp_dir.h"

namespace platform::dos::testing {

class DriveCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEnvironment();
    ::setenv("DOOR_DRIVE_C", dir.path().c_str(), 1);
    resetFiles();
  }
  void TearDown() override {
    resetFiles();
    ::unsetenv("DOOR_DRIVE_C");
  }

  void makeDir(const std::string& name) const { std::filesystem::create_directories(dir / name); }

  test_support::TempDir dir;
};

}  // namespace platform::dos::testing
