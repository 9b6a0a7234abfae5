/*
 * Gives typed access to two fixed-size byte images, one class for each. A getter decodes its field
 * from the image on the call and a setter encodes straight back into it, so there is no second
 * copy of a value to keep in step. Bytes put in through image() therefore show in the getters at
 * once. The helpers in image_field.h check at compile time that a field ends inside its image, but
 * not that two fields stay apart; that rests on the offsets and capacities given here.
 */
#pragma once
// The board's two per-node files as byte images: the drop file (who is
// calling and how) and the board configuration. Only the fields the door
// uses are decoded; the images are written back whole, so every other
// byte passes through unchanged.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/counted_string.h"
#include "door/session/image_field.h"

namespace door::session {

// A plain value: copying or assigning one copies all 742 bytes. Code that means to change the live
// session record has to work through a reference to it, not a copy.
class DropRecord {
 public:
  // Sizes the array and is the bound for the compile-time field checks, so the last usable offset
  // is 741.
  static constexpr std::size_t kSize = 742;

  // Field offsets in the file.
  static constexpr std::size_t kUserName = 0;
  // A text field takes one byte more than its capacity, for the length. The first name fills 0 to
  // 30, so this one starts at 31 with no gap.
  static constexpr std::size_t kUserSecondName = 31;
  // The second name ends at 61; bytes 62 to 93 have no accessor. The four time and date texts then
  // follow each other in steps of 9, a length byte and eight characters.
  static constexpr std::size_t kLastTime = 94;
  static constexpr std::size_t kLastDate = 103;
  static constexpr std::size_t kFirstDate = 112;
  static constexpr std::size_t kBirthDate = 121;
  // Odd offsets are fine for numbers here, because the helpers build them byte by byte instead of
  // reading through a wider pointer.
  static constexpr std::size_t kPostedCount = 175;
  static constexpr std::size_t kReceivedCount = 177;
  static constexpr std::size_t kAccessLevel = 179;
  static constexpr std::size_t kConferenceFlags = 181;
  static constexpr std::size_t kCallCount = 185;
  static constexpr std::size_t kUploadCount = 187;
  static constexpr std::size_t kDownloadCount = 189;
  static constexpr std::size_t kScreenLines = 195;
  static constexpr std::size_t kUploadBytes = 211;
  static constexpr std::size_t kDownloadBytes = 215;
  static constexpr std::size_t kKillUser = 222;
  static constexpr std::size_t kVipUser = 231;
  // 45 characters and the length byte fill 243 to 288, and kUploadWeek starts at 289, so this text
  // has no room to grow.
  static constexpr std::size_t kUserComment = 243;
  static constexpr std::size_t kUploadWeek = 289;
  static constexpr std::size_t kDownloadWeek = 293;
  static constexpr std::size_t kTopUploadCps = 298;
  static constexpr std::size_t kTopDownloadCps = 300;
  static constexpr std::size_t kByteCredit = 302;
  // Only two bytes, 306 and 307, while kByteCredit before it takes four, 302 to 305.
  static constexpr std::size_t kFileCredit = 306;
  static constexpr std::size_t kUploadMonth = 310;
  static constexpr std::size_t kDownloadMonth = 314;
  static constexpr std::size_t kChatRequest = 323;
  static constexpr std::size_t kComPort = 344;
  // Four bytes, 345 to 348, directly after the single byte of kComPort and directly before
  // kLockRate.
  static constexpr std::size_t kBaudRate = 345;
  static constexpr std::size_t kLockRate = 349;
  static constexpr std::size_t kMinutesLeft = 355;
  static constexpr std::size_t kAnsiFlag = 357;
  static constexpr std::size_t kLocalFlag = 421;

  using Bytes = Image<kSize>;
  // Writable view of the live bytes, not a copy. Writes made through it bypass the setters and are
  // stored exactly as given.
  Bytes& image() { return image_; }
  const Bytes& image() const { return image_; }

  base::CountedString<30> userName() const { return loadText<kUserName, 30>(image_); }
  // The capacity must agree with the getter's and with the distance to the next offset. A larger
  // one here would still compile, but its field would reach into kUserSecondName.
  void setUserName(std::string_view text) { storeText<kUserName, 30>(image_, text); }
  base::CountedString<30> userSecondName() const { return loadText<kUserSecondName, 30>(image_); }
  void setUserSecondName(std::string_view text) { storeText<kUserSecondName, 30>(image_, text); }
  base::CountedString<8> lastTime() const { return loadText<kLastTime, 8>(image_); }
  void setLastTime(std::string_view text) { storeText<kLastTime, 8>(image_, text); }
  base::CountedString<8> lastDate() const { return loadText<kLastDate, 8>(image_); }
  void setLastDate(std::string_view text) { storeText<kLastDate, 8>(image_, text); }
  base::CountedString<8> firstDate() const { return loadText<kFirstDate, 8>(image_); }
  void setFirstDate(std::string_view text) { storeText<kFirstDate, 8>(image_, text); }
  base::CountedString<8> birthDate() const { return loadText<kBirthDate, 8>(image_); }
  void setBirthDate(std::string_view text) { storeText<kBirthDate, 8>(image_, text); }

  // Low byte first: the bytes 2C 01 at 175 and 176 read as 0x012C, which is 300.
  std::uint16_t postedCount() const { return loadU16<kPostedCount>(image_); }
  void setPostedCount(std::uint16_t v) { storeU16<kPostedCount>(image_, v); }
  std::uint16_t receivedCount() const { return loadU16<kReceivedCount>(image_); }
  void setReceivedCount(std::uint16_t v) { storeU16<kReceivedCount>(image_, v); }
  std::uint16_t accessLevel() const { return loadU16<kAccessLevel>(image_); }
  void setAccessLevel(std::uint16_t v) { storeU16<kAccessLevel>(image_, v); }
  // Bit 0 = conference 1 .. bit 8 = conference 9.
  std::uint16_t conferenceFlags() const { return loadU16<kConferenceFlags>(image_); }
  // Replaces all 16 bits, so to change one conference start from conferenceFlags(): 0x0003 with
  // bit 8 added gives 0x0103, conferences 1, 2 and 9.
  void setConferenceFlags(std::uint16_t v) { storeU16<kConferenceFlags>(image_, v); }
  std::uint16_t callCount() const { return loadU16<kCallCount>(image_); }
  void setCallCount(std::uint16_t v) { storeU16<kCallCount>(image_, v); }
  std::uint16_t uploadCount() const { return loadU16<kUploadCount>(image_); }
  void setUploadCount(std::uint16_t v) { storeU16<kUploadCount>(image_, v); }
  std::uint16_t downloadCount() const { return loadU16<kDownloadCount>(image_); }
  void setDownloadCount(std::uint16_t v) { storeU16<kDownloadCount>(image_, v); }
  std::uint16_t screenLines() const { return loadU16<kScreenLines>(image_); }
  void setScreenLines(std::uint16_t v) { storeU16<kScreenLines>(image_, v); }
  // Signed: the largest count is 2147483647, and a stored pattern of 0x80000000 or above reads as
  // negative.
  std::int32_t uploadBytes() const { return loadS32<kUploadBytes>(image_); }
  void setUploadBytes(std::int32_t v) { storeS32<kUploadBytes>(image_, v); }
  std::int32_t downloadBytes() const { return loadS32<kDownloadBytes>(image_); }
  void setDownloadBytes(std::int32_t v) { storeS32<kDownloadBytes>(image_, v); }
  // Reading does not normalise the byte: a stored 255 reads as on and stays 255 in the image until
  // the setter replaces it with 1 or 0.
  bool killUser() const { return loadFlag<kKillUser>(image_); }
  void setKillUser(bool on) { storeFlag<kKillUser>(image_, on); }
  bool vipUser() const { return loadFlag<kVipUser>(image_); }
  void setVipUser(bool on) { storeFlag<kVipUser>(image_, on); }
  base::CountedString<45> userComment() const { return loadText<kUserComment, 45>(image_); }
  void setUserComment(std::string_view text) { storeText<kUserComment, 45>(image_, text); }
  std::int32_t uploadWeek() const { return loadS32<kUploadWeek>(image_); }
  void setUploadWeek(std::int32_t v) { storeS32<kUploadWeek>(image_, v); }
  std::int32_t downloadWeek() const { return loadS32<kDownloadWeek>(image_); }
  void setDownloadWeek(std::int32_t v) { storeS32<kDownloadWeek>(image_, v); }
  std::uint16_t topUploadCps() const { return loadU16<kTopUploadCps>(image_); }
  void setTopUploadCps(std::uint16_t v) { storeU16<kTopUploadCps>(image_, v); }
  std::uint16_t topDownloadCps() const { return loadU16<kTopDownloadCps>(image_); }
  void setTopDownloadCps(std::uint16_t v) { storeU16<kTopDownloadCps>(image_, v); }
  std::int32_t byteCredit() const { return loadS32<kByteCredit>(image_); }
  void setByteCredit(std::int32_t v) { storeS32<kByteCredit>(image_, v); }
  // Signed 16-bit, unlike the unsigned counts above: the bytes FF FF read as -1, not 65535.
  std::int16_t fileCredit() const { return loadS16<kFileCredit>(image_); }
  void setFileCredit(std::int16_t v) { storeS16<kFileCredit>(image_, v); }
  std::int32_t uploadMonth() const { return loadS32<kUploadMonth>(image_); }
  void setUploadMonth(std::int32_t v) { storeS32<kUploadMonth>(image_, v); }
  std::int32_t downloadMonth() const { return loadS32<kDownloadMonth>(image_); }
  void setDownloadMonth(std::int32_t v) { storeS32<kDownloadMonth>(image_, v); }
  bool chatRequest() const { return loadFlag<kChatRequest>(image_); }
  void setChatRequest(bool on) { storeFlag<kChatRequest>(image_, on); }
  // 1..8 for COM1..COM8 as the board writes it; not checked here.
  std::uint8_t comPort() const { return loadU8<kComPort>(image_); }
  void setComPort(std::uint8_t v) { storeU8<kComPort>(image_, v); }
  // Needs 32 bits because a rate such as 115200 is beyond the 65535 a 16-bit field can hold.
  std::int32_t baudRate() const { return loadS32<kBaudRate>(image_); }
  void setBaudRate(std::int32_t v) { storeS32<kBaudRate>(image_, v); }
  std::int32_t lockRate() const { return loadS32<kLockRate>(image_); }
  void setLockRate(std::int32_t v) { storeS32<kLockRate>(image_, v); }
  // Signed like the result of timeLeft(), which can fall below zero; -5 is stored as the bytes FB
  // FF.
  std::int16_t minutesLeft() const { return loadS16<kMinutesLeft>(image_); }
  void setMinutesLeft(std::int16_t v) { storeS16<kMinutesLeft>(image_, v); }
  bool ansiFlag() const { return loadFlag<kAnsiFlag>(image_); }
  void setAnsiFlag(bool on) { storeFlag<kAnsiFlag>(image_, on); }
  bool localFlag() const { return loadFlag<kLocalFlag>(image_); }
  void setLocalFlag(bool on) { storeFlag<kLocalFlag>(image_, on); }

 private:
  // Zero-filled at construction, so before a file is loaded the numbers are 0, the flags off and
  // the texts empty.
  Bytes image_{};
};

// Works like DropRecord on a much larger image. DoorSession holds both by value, so copying a
// session copies 742 + 10521 = 11263 image bytes.
class BbsConfig {
 public:
  static constexpr std::size_t kSize = 10521;

  static constexpr std::size_t kScreensDir = 1741;
  // The four theme slots lie 11 bytes apart, ten characters and a length byte. This offset also
  // marks the end of the screens directory, so changing it changes kScreensDirCapacity.
  static constexpr std::size_t kThemeColour1 = 1863;
  static constexpr std::size_t kThemeColour2 = 1874;
  static constexpr std::size_t kThemeColour3 = 1885;
  static constexpr std::size_t kThemeColour4 = 1896;
  // The two chat colours use the same 11-byte step, far from the theme slots.
  static constexpr std::size_t kChatSysopColour = 8843;
  static constexpr std::size_t kChatUserColour = 8854;
  static constexpr std::size_t kPortIrq = 10227;
  // Two bytes, 10228 and 10229, directly after the single IRQ byte.
  static constexpr std::size_t kPortBase = 10228;

  // The screens directory may use the bytes up to the first theme colour,
  // never beyond it.
  static constexpr std::size_t kScreensDirCapacity = kThemeColour1 - kScreensDir - 1;
  using ScreensDir = base::CountedString<kScreensDirCapacity>;
  // Colour slots hold a complete ANSI colour sequence.
  using Colour = base::CountedString<10>;

  using Bytes = Image<kSize>;
  Bytes& image() { return image_; }
  const Bytes& image() const { return image_; }

  // The capacity comes to 1863 - 1741 - 1 = 121, so the length byte and the text end at 1862 at
  // the latest.
  ScreensDir screensDir() const { return loadText<kScreensDir, kScreensDirCapacity>(image_); }
  void setScreensDir(std::string_view text) {
    storeText<kScreensDir, kScreensDirCapacity>(image_, text);
  }
  // Ten characters just hold a sequence such as ESC[1;33;44m; one with a leading reset,
  // ESC[0;1;33;44m, needs twelve.
  Colour themeColour1() const { return loadText<kThemeColour1, 10>(image_); }
  void setThemeColour1(std::string_view text) { storeText<kThemeColour1, 10>(image_, text); }
  Colour themeColour2() const { return loadText<kThemeColour2, 10>(image_); }
  void setThemeColour2(std::string_view text) { storeText<kThemeColour2, 10>(image_, text); }
  Colour themeColour3() const { return loadText<kThemeColour3, 10>(image_); }
  void setThemeColour3(std::string_view text) { storeText<kThemeColour3, 10>(image_, text); }
  Colour themeColour4() const { return loadText<kThemeColour4, 10>(image_); }
  void setThemeColour4(std::string_view text) { storeText<kThemeColour4, 10>(image_, text); }
  Colour chatSysopColour() const { return loadText<kChatSysopColour, 10>(image_); }
  void setChatSysopColour(std::string_view text) { storeText<kChatSysopColour, 10>(image_, text); }
  Colour chatUserColour() const { return loadText<kChatUserColour, 10>(image_); }
  void setChatUserColour(std::string_view text) { storeText<kChatUserColour, 10>(image_, text); }
  // 2..15, 0 = the driver's default; used only together with portBase.
  std::uint8_t portIrq() const { return loadU8<kPortIrq>(image_); }
  // Stores the value as given; keeping to the range above is up to the caller.
  void setPortIrq(std::uint8_t v) { storeU8<kPortIrq>(image_, v); }
  // A base such as 0x03F8 lies in the image as F8 03.
  std::uint16_t portBase() const { return loadU16<kPortBase>(image_); }
  void setPortBase(std::uint16_t v) { storeU16<kPortBase>(image_, v); }

 private:
  // Zero-filled, so an image that was never loaded gives empty texts, and 0 for both port fields.
  Bytes image_{};
};

}  // namespace door::session
