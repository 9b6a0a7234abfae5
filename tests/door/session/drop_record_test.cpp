/*
 * Pins the byte layout of the DropRecord and BbsConfig images, so that a moved, resized or
 * overlapping field is noticed. The table tests fill an image with one pattern byte, call a single
 * setter and compare the offsets that changed with the exact range the field should own, then read
 * the value back through the getter. Other tests fix the byte order and write damaged length bytes
 * straight into the image, to check that a getter stays inside its field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/session/drop_record.h"

namespace door::session {
namespace {

// A stored byte equal to this value looks untouched to changedOffsets, so test values must not
// contain it. It is not zero, so a field set to 0 or false still shows as changed.
constexpr std::uint8_t kFill = 0xA5;

// Record cannot be deduced from an argument, so the caller names it: filledRecord<BbsConfig>().
template <typename Record>
Record filledRecord() {
  Record r;
  r.image().fill(kFill);
  return r;
}

// The bytes that differ from the fill pattern.
template <typename Record>
std::vector<std::size_t> changedOffsets(const Record& r) {
  // Offsets are collected in ascending order, which lets the result be compared directly with what
  // range() builds.
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < r.image().size(); ++i)
    if (r.image()[i] != kFill) changed.push_back(i);
  return changed;
}

// range(175, 2) gives {175, 176}, the two bytes of postedCount.
std::vector<std::size_t> range(std::size_t offset, std::size_t size) {
  std::vector<std::size_t> v;
  for (std::size_t i = 0; i < size; ++i) v.push_back(offset + i);
  return v;
}

// One row describes one field. The getter's result is widened to 64 bits so that flags, 16-bit and
// 32-bit values share one comparison; negative values such as -2 and -300 show that the sign
// survives.
struct IntField {
  const char* name;
  std::size_t offset;
  std::size_t size;
  std::function<void(DropRecord&)> set;  // stores a value whose bytes are all non-fill
  std::function<std::int64_t(const DropRecord&)> get;
  std::int64_t expected;
};

// Every numeric field lands little-endian at its offset and touches
// nothing else.
TEST(DropRecord, NumericFieldsAtTheirOffsets) {
  // When adding a row, choose a value with no byte equal to kFill. 115200 is written as 0x0001C200
  // to make its bytes visible: 00, C2, 01 and 00.
  const std::vector<IntField> fields = {
      {"postedCount", 175, 2, [](DropRecord& r) { r.setPostedCount(0x0102); },
       [](const DropRecord& r) { return r.postedCount(); }, 0x0102},
      {"receivedCount", 177, 2, [](DropRecord& r) { r.setReceivedCount(0x0304); },
       [](const DropRecord& r) { return r.receivedCount(); }, 0x0304},
      {"accessLevel", 179, 2, [](DropRecord& r) { r.setAccessLevel(0x0110); },
       [](const DropRecord& r) { return r.accessLevel(); }, 0x0110},
      {"conferenceFlags", 181, 2, [](DropRecord& r) { r.setConferenceFlags(0x01FF); },
       [](const DropRecord& r) { return r.conferenceFlags(); }, 0x01FF},
      {"callCount", 185, 2, [](DropRecord& r) { r.setCallCount(0x1234); },
       [](const DropRecord& r) { return r.callCount(); }, 0x1234},
      {"uploadCount", 187, 2, [](DropRecord& r) { r.setUploadCount(0x0201); },
       [](const DropRecord& r) { return r.uploadCount(); }, 0x0201},
      {"downloadCount", 189, 2, [](DropRecord& r) { r.setDownloadCount(0x0203); },
       [](const DropRecord& r) { return r.downloadCount(); }, 0x0203},
      {"screenLines", 195, 2, [](DropRecord& r) { r.setScreenLines(0x0119); },
       [](const DropRecord& r) { return r.screenLines(); }, 0x0119},
      {"uploadBytes", 211, 4, [](DropRecord& r) { r.setUploadBytes(0x01020304); },
       [](const DropRecord& r) { return r.uploadBytes(); }, 0x01020304},
      {"downloadBytes", 215, 4, [](DropRecord& r) { r.setDownloadBytes(-2); },
       [](const DropRecord& r) { return r.downloadBytes(); }, -2},
      {"uploadWeek", 289, 4, [](DropRecord& r) { r.setUploadWeek(0x11121314); },
       [](const DropRecord& r) { return r.uploadWeek(); }, 0x11121314},
      {"downloadWeek", 293, 4, [](DropRecord& r) { r.setDownloadWeek(0x21222324); },
       [](const DropRecord& r) { return r.downloadWeek(); }, 0x21222324},
      {"topUploadCps", 298, 2, [](DropRecord& r) { r.setTopUploadCps(0x0302); },
       [](const DropRecord& r) { return r.topUploadCps(); }, 0x0302},
      {"topDownloadCps", 300, 2, [](DropRecord& r) { r.setTopDownloadCps(0x0403); },
       [](const DropRecord& r) { return r.topDownloadCps(); }, 0x0403},
      {"byteCredit", 302, 4, [](DropRecord& r) { r.setByteCredit(0x31323334); },
       [](const DropRecord& r) { return r.byteCredit(); }, 0x31323334},
      {"fileCredit", 306, 2, [](DropRecord& r) { r.setFileCredit(-3); },
       [](const DropRecord& r) { return r.fileCredit(); }, -3},
      {"uploadMonth", 310, 4, [](DropRecord& r) { r.setUploadMonth(0x41424344); },
       [](const DropRecord& r) { return r.uploadMonth(); }, 0x41424344},
      {"downloadMonth", 314, 4, [](DropRecord& r) { r.setDownloadMonth(0x51525354); },
       [](const DropRecord& r) { return r.downloadMonth(); }, 0x51525354},
      {"comPort", 344, 1, [](DropRecord& r) { r.setComPort(2); },
       [](const DropRecord& r) { return r.comPort(); }, 2},
      {"baudRate", 345, 4, [](DropRecord& r) { r.setBaudRate(0x0001C200); },
       [](const DropRecord& r) { return r.baudRate(); }, 115200},
      {"lockRate", 349, 4, [](DropRecord& r) { r.setLockRate(0x01010101); },
       [](const DropRecord& r) { return r.lockRate(); }, 0x01010101},
      {"minutesLeft", 355, 2, [](DropRecord& r) { r.setMinutesLeft(-300); },
       [](const DropRecord& r) { return r.minutesLeft(); }, -300},
      {"killUser", 222, 1, [](DropRecord& r) { r.setKillUser(true); },
       [](const DropRecord& r) { return r.killUser(); }, 1},
      {"vipUser", 231, 1, [](DropRecord& r) { r.setVipUser(true); },
       [](const DropRecord& r) { return r.vipUser(); }, 1},
      {"chatRequest", 323, 1, [](DropRecord& r) { r.setChatRequest(true); },
       [](const DropRecord& r) { return r.chatRequest(); }, 1},
      {"ansiFlag", 357, 1, [](DropRecord& r) { r.setAnsiFlag(true); },
       [](const DropRecord& r) { return r.ansiFlag(); }, 1},
      {"localFlag", 421, 1, [](DropRecord& r) { r.setLocalFlag(false); },
       [](const DropRecord& r) { return r.localFlag(); }, 0},
  };
  for (const IntField& f : fields) {
    // All rows fail at the same lines, so the trace names the field.
    SCOPED_TRACE(f.name);
    // Each field gets a fresh record, or the bytes of earlier rows would count as changed too.
    DropRecord r = filledRecord<DropRecord>();
    f.set(r);
    // Equality catches both a stray write outside the field and a byte of it left unwritten.
    // Reading back alone would miss a setter and getter that share a wrong offset.
    EXPECT_EQ(changedOffsets(r), range(f.offset, f.size));
    EXPECT_EQ(f.get(r), f.expected);
  }
}

// A round trip passes with either byte order as long as setter and getter agree, so the order is
// fixed here on the raw image: 0x1234 puts 0x34 at 355 and 0x12 at 356.
TEST(DropRecord, LittleEndianBytes) {
  DropRecord r;
  r.setMinutesLeft(0x1234);
  r.setBaudRate(0x0A0B0C0D);
  EXPECT_EQ(r.image()[355], 0x34);
  EXPECT_EQ(r.image()[356], 0x12);
  EXPECT_EQ(r.image()[345], 0x0D);
  EXPECT_EQ(r.image()[348], 0x0A);
}

TEST(DropRecord, TextFieldsAtTheirOffsets) {
  // A text field is a length byte followed by room for capacity characters. The setters are given
  // as member pointers, which std::function calls with the record as first argument.
  struct TextField {
    const char* name;
    std::size_t offset;
    std::size_t capacity;
    std::function<void(DropRecord&, std::string_view)> set;
    std::function<std::string(const DropRecord&)> get;
  };
  const std::vector<TextField> fields = {
      {"userName", 0, 30, &DropRecord::setUserName,
       [](const DropRecord& r) { return r.userName().str(); }},
      {"userSecondName", 31, 30, &DropRecord::setUserSecondName,
       [](const DropRecord& r) { return r.userSecondName().str(); }},
      {"lastTime", 94, 8, &DropRecord::setLastTime,
       [](const DropRecord& r) { return r.lastTime().str(); }},
      {"lastDate", 103, 8, &DropRecord::setLastDate,
       [](const DropRecord& r) { return r.lastDate().str(); }},
      {"firstDate", 112, 8, &DropRecord::setFirstDate,
       [](const DropRecord& r) { return r.firstDate().str(); }},
      {"birthDate", 121, 8, &DropRecord::setBirthDate,
       [](const DropRecord& r) { return r.birthDate().str(); }},
      {"userComment", 243, 45, &DropRecord::setUserComment,
       [](const DropRecord& r) { return r.userComment().str(); }},
  };
  for (const TextField& f : fields) {
    SCOPED_TRACE(f.name);
    DropRecord r = filledRecord<DropRecord>();
    // Too long: the first capacity characters are kept.
    f.set(r, std::string(f.capacity + 5, 'x'));
    // The extra byte is the length. userName with capacity 30 owns offsets 0 to 30, and
    // userSecondName starts right after it at 31.
    EXPECT_EQ(changedOffsets(r), range(f.offset, f.capacity + 1));
    EXPECT_EQ(r.image()[f.offset], f.capacity);
    EXPECT_EQ(f.get(r), std::string(f.capacity, 'x'));

    // The record still holds the long text, so reading back just "ab" shows that the length byte,
    // now 2, decides where the text ends.
    f.set(r, "ab");
    EXPECT_EQ(r.image()[f.offset], 2);
    EXPECT_EQ(f.get(r), "ab");
  }
}

TEST(DropRecord, LengthByteAboveCapacityIsClamped) {
  DropRecord r;
  r.image().fill('n');
  // The length byte claims 200 characters in a field of 30. Without the clamp the getter would run
  // on into the fields behind it.
  r.image()[DropRecord::kUserName] = 200;
  EXPECT_EQ(r.userName().str(), std::string(30, 'n'));
  r.image()[DropRecord::kUserComment] = 255;
  EXPECT_EQ(r.userComment().size(), 45u);
}

TEST(BbsConfig, FieldsAtTheirOffsets) {
  BbsConfig c = filledRecord<BbsConfig>();
  c.setPortIrq(5);
  c.setPortBase(0x02E8);
  // Both setters are checked together: the IRQ takes the byte at 10227 and the port base the two
  // after it, low byte first.
  EXPECT_EQ(changedOffsets(c), range(10227, 3));
  EXPECT_EQ(c.image()[10228], 0xE8);
  EXPECT_EQ(c.image()[10229], 0x02);
  EXPECT_EQ(c.portIrq(), 5);
  EXPECT_EQ(c.portBase(), 0x02E8);

  // Plain member pointers suffice here because the colour accessors share one signature; they are
  // called as (one.*s.set)(...).
  struct Slot {
    std::size_t offset;
    void (BbsConfig::*set)(std::string_view);
    BbsConfig::Colour (BbsConfig::*get)() const;
  };
  const std::vector<Slot> slots = {
      {1863, &BbsConfig::setThemeColour1, &BbsConfig::themeColour1},
      {1874, &BbsConfig::setThemeColour2, &BbsConfig::themeColour2},
      {1885, &BbsConfig::setThemeColour3, &BbsConfig::themeColour3},
      {1896, &BbsConfig::setThemeColour4, &BbsConfig::themeColour4},
      {8843, &BbsConfig::setChatSysopColour, &BbsConfig::chatSysopColour},
      {8854, &BbsConfig::setChatUserColour, &BbsConfig::chatUserColour},
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.offset);
    BbsConfig one = filledRecord<BbsConfig>();
    (one.*s.set)("\x1b[0;1;33m");
    // The sequence has 9 characters and its length byte makes 10, yet 11 bytes change: the setter
    // writes the whole slot, its unused end included. Theme colours lie 11 bytes apart, so one
    // more byte would reach the next.
    EXPECT_EQ(changedOffsets(one), range(s.offset, 11));
    EXPECT_EQ((one.*s.get)().str(), "\x1b[0;1;33m");
  }
}

TEST(BbsConfig, ScreensDirNeverReachesTheColours) {
  BbsConfig c;
  // The order matters: the fill would wipe out a colour set earlier. With the colour in place, its
  // escape character lies just behind the directory and betrays a read that goes too far.
  c.image().fill('s');
  c.image()[BbsConfig::kScreensDir] = 255;
  c.setThemeColour1("\x1b[0;37m");
  const BbsConfig::ScreensDir dir = c.screensDir();
  // The directory can hold what lies between the two offsets, less its own length byte.
  EXPECT_EQ(dir.size(), BbsConfig::kThemeColour1 - BbsConfig::kScreensDir - 1);
  EXPECT_EQ(dir.view().find('\x1b'), std::string_view::npos);

  // The same boundary for writing: storing a directory must leave the colour behind it as it was.
  c.setScreensDir("C:\\BBS\\SCREENS\\");
  EXPECT_EQ(c.screensDir().str(), "C:\\BBS\\SCREENS\\");
  EXPECT_EQ(c.themeColour1().str(), "\x1b[0;37m");
}

}  // namespace
}  // namespace door::session
