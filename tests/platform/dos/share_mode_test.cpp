/*
 * Checks the sharing rules as pure functions, without opening a file. A mode byte is decoded into
 * an access and a sharing part, and two such pairs are compatible when neither denies what the
 * other does. The full table covers the four explicit sharing modes, and a separate test covers
 * compatibility mode, which denies nothing itself but is still bound by what the other side
 * denies.
 */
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
  // The low three bits hold the access and bits 4 to 6 the sharing mode, so 0x22 is read-write
  // with deny-write. 0x03 has an unknown access and 0x50 an unknown sharing mode. 0xB0 without its
  // top bit is 0x30, deny-read.
  const Case cases[] = {
      {0x02, kOk, {Access::kReadWrite, Sharing::kCompatibility}},
      {0x22, kOk, {Access::kReadWrite, Sharing::kDenyWrite}},
      {0x40, kOk, {Access::kRead, Sharing::kDenyNone}},
      {0x11, kOk, {Access::kWrite, Sharing::kDenyAll}},
      {0xB0, kOk, {Access::kRead, Sharing::kDenyRead}},  // inherit bit ignored
      {0x03, kInvalidAccessCode, {}},
      {0x50, kInvalidAccessCode, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const Result<OpenMode> decoded = decodeOpenMode(c.byte);
    EXPECT_EQ(decoded.error, c.error);
    // The decoded value is compared only on success; on an error only the error code counts.
    if (c.error == kOk) {
      EXPECT_EQ(decoded.value, c.mode);
    }
  }
}

// Rows: the mode held; columns: the mode asked for, in the order
// read/write/read-write for each of deny-all, deny-write, deny-read,
// deny-none (compatibility behaves as deny-none).
TEST(SharingTest, CompatibilityTable) {
  const Sharing sharings[] = {Sharing::kDenyAll, Sharing::kDenyWrite, Sharing::kDenyRead,
                              Sharing::kDenyNone};
  // The order here and in the sharing list must match the rows and columns of the table, since
  // both are found by index.
  const Access accesses[] = {Access::kRead, Access::kWrite, Access::kReadWrite};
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
    // Rows run through the accesses first: row 5 is 5 % 3 = 2, read-write, and 5 / 3 = 1,
    // deny-write.
    const OpenMode held{accesses[heldIndex % 3], sharings[heldIndex / 3]};
    for (int wantedIndex = 0; wantedIndex < 12; ++wantedIndex) {
      const OpenMode wanted{accesses[wantedIndex % 3], sharings[wantedIndex / 3]};
      // Each group takes four characters, three marks and a space. Wanted index 7, write with
      // deny-read, is at 2 * 4 + 1 = 9.
      const char expected = table[heldIndex][(wantedIndex / 3) * 4 + wantedIndex % 3];
      SCOPED_TRACE(::testing::Message() << "held " << heldIndex << " wanted " << wantedIndex);
      EXPECT_EQ(sharingCompatible(held, wanted), expected == 'Y');
      // The answer must not depend on who opened first, so both orders of each pair are compared.
      EXPECT_EQ(sharingCompatible(held, wanted), sharingCompatible(wanted, held));
    }
  }
}

TEST(SharingTest, CompatibilityModeDeniesNothing) {
  const OpenMode compat{Access::kReadWrite, Sharing::kCompatibility};
  EXPECT_TRUE(sharingCompatible(compat, compat));
  EXPECT_TRUE(sharingCompatible(compat, {Access::kReadWrite, Sharing::kDenyNone}));
  // The holder denies nothing, but it may write, and that is what the newcomer wants to forbid. In
  // the last check the holder only reads, so the same request is allowed.
  EXPECT_FALSE(sharingCompatible(compat, {Access::kRead, Sharing::kDenyWrite}));
  EXPECT_TRUE(sharingCompatible({Access::kRead, Sharing::kCompatibility},
                                {Access::kRead, Sharing::kDenyWrite}));
}

}  // namespace
}  // namespace platform::dos
