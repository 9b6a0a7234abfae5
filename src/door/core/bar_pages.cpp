/*
 * Builds the two text lines of one status bar page from the session. barPageLines picks the page:
 * 1 to 4 are composed from the drop record on each call, 5 to 8 are fixed key help, and 9 uses the
 * session's about text and toolkit version. Nothing is kept between calls, so a changed record
 * shows only when the page is built again. Numbers and names pass through num and text, which give
 * each a set width so that the labels of a page's two lines stay in step.
 */
#include "door/core/bar_pages.h"

#include <string_view>

#include "door/screen/text_format.h"

namespace door::core {
using session::DoorSession;
using session::DropRecord;

namespace {

constexpr int kConferences = 9;
constexpr char kConferenceOn = '\xfe';
constexpr char kConferenceOff = '\xfa';
constexpr std::int32_t kBytesPerMegabyte = 1000000;

std::string num(std::int32_t value, int width) {
  return screen::intToText(value, width).str();
}

std::string text(std::string_view value, int width) {
  return screen::padText(value, width, ' ').str();
}

BarLines userPage(const DropRecord& d) {
  // The Vip, Help and Chat boxes carry no value from the record here; Vip and Chat are left blank.
  return {
      " User [^" + text(d.userName(), 30) + "^][^" + text(d.userSecondName(), 30) + "^]  Vip [ ]",
      " Comment [^" + text(d.userComment(), 45) + "^]  Help F5-F8   Chat [ ]"};
}

// The conference marks on the second line come out directly below the digits 1 to 9 of the first,
// as both labels before them are six characters long. Change one label and the other must follow.
BarLines countsPage(const DropRecord& d) {
  return {" Cnf [123456789] Acx [^" + num(d.accessLevel(), 3) + "^] UL(#/Mb) [^" +
              num(d.uploadCount(), 5) + "^/^" + num(wholeMegabytes(d.uploadBytes()), 5) +
              "^] Posted  [^" + num(d.postedCount(), 5) + "^] Calls [^" + num(d.callCount(), 5) +
              "^]",
          " Acx [^" + conferenceMarks(d.conferenceFlags()) + "^] Min [   ] DL(#/Mb) [^" +
              num(d.downloadCount(), 5) + "^/^" + num(wholeMegabytes(d.downloadBytes()), 5) +
              "^] Recived [^" + num(d.receivedCount(), 5) + "^] Kill User [ ]"};
}

BarLines creditsPage(const DropRecord& d) {
  // Width 11 holds the longest 32-bit value, -2147483648, sign included.
  return {" UL Week [^" + num(d.uploadWeek(), 11) + "^]      UL Month [^" +
              num(d.uploadMonth(), 11) + "^]      Byte Cred [^" + num(d.byteCredit(), 11) + "^]",
          " DL Week [^" + num(d.downloadWeek(), 11) + "^]      DL Month [^" +
              num(d.downloadMonth(), 11) + "^]      File Cred [^" + num(d.fileCredit(), 11) + "^]"};
}

BarLines ratesPage(const DropRecord& d) {
  return {
      " Baud Rate [^" + num(d.baudRate(), 5) + "^] Top UL CPS [^" + num(d.topUploadCps(), 4) +
          "^] Last Date [^" + d.lastDate().str() + "^] First Date [^" + d.firstDate().str() + "^]",
      " Lock Rate [^" + num(d.lockRate(), 5) + "^] Top DL CPS [^" + num(d.topDownloadCps(), 4) +
          "^] Last Time [^" + d.lastTime().str() + "^] Birth Date [^" + d.birthDate().str() + "^]"};
}

BarLines aboutPage(const DoorSession& s) {
  const std::string rule(8, '\xc4');
  // The "^" switches come in pairs, eight in all, so the closing rule has the same colour state as
  // the opening one.
  return {s.aboutText.str(), " " + rule + "^[^ Using ^DoRVaN^ Version " + s.toolkitVersion.str() +
                                 " By ^ToRNiX^ - Your Ticket To Ride! ^]^" + rule};
}

}  // namespace

std::int32_t wholeMegabytes(std::int32_t bytes) {
  // 1999999 bytes give 1 and -1500000 give -1. The largest result is 2147, so even a negative one
  // fits the five columns of countsPage.
  return bytes / kBytesPerMegabyte;
}

std::string conferenceMarks(std::uint16_t flags) {
  std::string marks;
  for (int n = 0; n < kConferences; ++n) {
    // Bit 0 is conference 1: flags of 5 mark conferences 1 and 3. Bits 9 to 15 are ignored.
    marks += (flags >> n & 1) != 0 ? kConferenceOn : kConferenceOff;
  }
  return marks;
}

BarLines barPageLines(const DoorSession& s, int page) {
  switch (page) {
    case 1:
      return userPage(s.drop);
    case 2:
      return countsPage(s.drop);
    case 3:
      return creditsPage(s.drop);
    case 4:
      return ratesPage(s.drop);
    case 5:
      return {
          " Alt: [^C^]hat    Send [^G^]arbage    [^H^]ang Up    [^Q^]uit Door    Clean "
          "[^S^]creen",
          "      [^F1^]..[^F10^] Toggle Conference Flags      [^T^]ype File    [^Z^]end File"};
    case 6:
      // Each hex escape ends at the "^" after it; a hex digit placed there would be read as part
      // of the escape.
      return {
          " Shift: [^\x18^] Inc Time 1 Min    [^\x1a^] Inc Time 5 Min    To Inc Acx 5 "
          "[^Page Up^]",
          "        [^\x19^] Dec Time 1 Min    [^\x1b^] Dec Time 5 Min    To Dec Acx 5 "
          "[^Page Down^]"};
    case 7:
      return {" Shift: [^Insert^] Toggle Vip  User    [^Home^] Will Send Bell To Wake User Up ;)",
              "        [^Delete^] Toggle Kill User    [^End^]  Toggle 25/43/50 Screen Lines Mode"};
    case 8:
      return {
          " [^F1^]..[^F4^] Information  [^F5^] Help: Alt Keys  [^F6^] Help: Arrow/PgUp/PgDn "
          "Keys",
          " [^F7^] Help: Ins/Home/Del/End Keys  [^F9^] About Door  [^F10^] Removes The Bar"};
    case 9:
      return aboutPage(s);
    default:
      return {};
  }
}

}  // namespace door::core
