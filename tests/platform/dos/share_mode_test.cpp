#include <gtest/gtest.h>

#include "platform/dos/share_mode.h"

namespace platform::dos {
namespace {

TEST(OpenModeTest, DecodesTheModeByte) {
  struct Case {
    std::uint8_t byte;
    ErrorCode error;
    OpenMode mode;
  };
  const Case cases[] = {
      {0x02, kOk, {Access::ReadWrite, Sharing::Compatibility}},
      {0x22, kOk, {Access::ReadWrite, Sharing::DenyWrite}},
      {0x40, kOk, {Access::Read, Sharing::DenyNone}},
      {0x11, kOk, {Access::Write, Sharing::DenyAll}},
      {0xB0, kOk, {Access::Read, Sharing::DenyRead}},  // inherit bit ignored
      {0x03, kInvalidAccessCode, {}},
      {0x50, kInvalidAccessCode, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const Result<OpenMode> decoded = decodeOpenMode(c.byte);
    EXPECT_EQ(decoded.error, c.error);
    if (c.error == kOk) {
      EXPECT_EQ(decoded.value, c.mode);
    }
  }
}

// Rows: the mode held; columns: the mode asked for, in the order
// read/write/read-write for each of deny-all, deny-write, deny-read,
// deny-none (compatibility behaves as deny-none).
TEST(SharingTest, CompatibilityTable) {
  const Sharing sharings[] = {Sharing::DenyAll, Sharing::DenyWrite, Sharing::DenyRead,
                              Sharing::DenyNone};
  const Access accesses[] = {Access::Read, Access::Write, Access::ReadWrite};
  // 'Y' = may open. Indexed [held][wanted], both sharing-major.
  const char* const table[12] = {
      // held deny-all
      "... ... ... ...",
      "... ... ... ...",
      "... ... ... ...",
      // held deny-write: reading, writing, both
      "... Y.. ... Y..",
      "... ... Y.. Y..",
      "... ... ... Y..",
      // held deny-read
      "... .Y. ... .Y.",
      "... ... .Y. .Y.",
      "... ... ... .Y.",
      // held deny-none
      "... YYY ... YYY",
      "... ... YYY YYY",
      "... ... ... YYY",
  };
  for (int heldIndex = 0; heldIndex < 12; ++heldIndex) {
    const OpenMode held{accesses[heldIndex % 3], sharings[heldIndex / 3]};
    for (int wantedIndex = 0; wantedIndex < 12; ++wantedIndex) {
      const OpenMode wanted{accesses[wantedIndex % 3], sharings[wantedIndex / 3]};
      const char expected = table[heldIndex][(wantedIndex / 3) * 4 + wantedIndex % 3];
      SCOPED_TRACE(::testing::Message() << "held " << heldIndex << " wanted " << wantedIndex);
      EXPECT_EQ(sharingCompatible(held, wanted), expected == 'Y');
      EXPECT_EQ(sharingCompatible(held, wanted), sharingCompatible(wanted, held));
    }
  }
}

TEST(SharingTest, CompatibilityModeDeniesNothing) {
  const OpenMode compat{Access::ReadWrite, Sharing::Compatibility};
  EXPECT_TRUE(sharingCompatible(compat, compat));
  EXPECT_TRUE(sharingCompatible(compat, {Access::ReadWrite, Sharing::DenyNone}));
  EXPECT_FALSE(sharingCompatible(compat, {Access::Read, Sharing::DenyWrite}));
  EXPECT_TRUE(sharingCompatible({Access::Read, Sharing::Compatibility},
                                {Access::Read, Sharing::DenyWrite}));
}

}  // namespace
}  // namespace platform::dos
