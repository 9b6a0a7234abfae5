// The caller's name for a call with no board: from the telnet client's
// USER where it sends one, else asked with the door's line editor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvali-drop/caller_name.h"

namespace korvali_drop {
namespace {

constexpr char kIac = '\xff';
const std::string kWillEnviron = {kIac, '\xfb', 39};
const std::string kWontEnviron = {kIac, '\xfc', 39};
// Built from a list of bytes so that the 0 in the middle is kept; a string made from a plain
// literal would end there.
const std::string kSendUser = {kIac, '\xfa', 39, 1, 0, 'U', 'S', 'E', 'R', kIac, '\xf0'};

std::string isReply(std::string_view variables) {
  return std::string{kIac, '\xfa', 39, 0} + std::string(variables) + std::string{kIac, '\xf0'};
}

struct Exchange {
  std::string sent;
  bool done = false;
  std::string name;
};

// npos is larger than any index the loop in talk reaches, so the wait never runs out.
constexpr std::size_t kNever = std::string::npos;

// Feeds the caller's bytes; before byte giveUpAt (when not kNever) the
// wait for the client's environment runs out.
Exchange talk(std::string_view bytes, std::size_t giveUpAt = kNever) {
  CallerNameQuery q;
  Exchange r;
  // start comes before any byte is fed, and its output is collected first. All that the query
  // sends goes into one string, so the tests can look for requests, the question and the echo in
  // the same place.
  r.sent = q.start();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == giveUpAt) r.sent += q.giveUpWaiting();
    r.sent += q.feed(static_cast<std::uint8_t>(bytes[i]));
  }
  r.done = q.done();
  r.name = q.name();
  return r;
}

TEST(CallerName, TheClientsUserOrTheAnswerToTheQuestion) {
  struct Case {
    std::string what;
    std::string bytes;
    std::size_t giveUpAt;
    std::string name;  // empty: not done yet
  };
  // In the reply a 0 byte opens a variable's name and a 1 byte its value. The count constructor is
  // needed because a literal holding only a NUL would give an empty string.
  const std::string var(1, '\0');
  const std::string value(1, '\1');
  // In "J\x02!o" the 2 is the escape byte and goes, while the byte after it stays, giving "J!o".
  // With giveUpAt 0 the question is out before the C of Carol; with 2 both z's are fed before it
  // and dropped. "Evx\bE" loses the x and ends as "EvE". The \n after "Bob\r" is fed once the name
  // is complete and must not change it.
  const std::vector<Case> cases{
      {"USER sent", kWillEnviron + isReply(var + "USER" + value + "Jane Doe"), kNever, "Jane Doe"},
      {"USER among others, an escaped byte",
       kWillEnviron + isReply(var + "DISPLAY" + value + "x:0" + var + "USER" + value + "J\x02!o"),
       kNever, "J!o"},
      {"USER without a value: asked", kWillEnviron + isReply(var + "USER") + "Ann\r", kNever,
       "Ann"},
      {"a USER with control bytes is not taken",
       kWillEnviron + isReply(var + "USER" + value + "a\x1b[2J") + "Al\r", kNever, "Al"},
      {"refused, then asked", kWontEnviron + "Bob\r\n", kNever, "Bob"},
      {"no telnet at all: asked after the wait", "Carol\r", 0, "Carol"},
      {"typed before the question: not the answer", "zzCarol\r", 2, "Carol"},
      {"control bytes are not part of a name", kWontEnviron + "Da\x01\x07ve\r", kNever, "Dave"},
      {"Enter alone is anonymous", kWontEnviron + "\r", kNever, "Anonymous"},
      {"blanks alone are anonymous", kWontEnviron + "   \r", kNever, "Anonymous"},
      {"a name is cut to 30", kWontEnviron + std::string(40, 'x') + "\r", kNever,
       std::string(30, 'x')},
      {"Esc empties it", kWontEnviron + "Eve\x1b\r", kNever, "Anonymous"},
      {"Backspace rubs out", kWontEnviron + "Evx\bE\r", kNever, "EvE"},
  };
  for (const Case& c : cases) {
    const Exchange r = talk(c.bytes, c.giveUpAt);
    EXPECT_EQ(r.done, !c.name.empty()) << c.what;
    if (!c.name.empty()) EXPECT_EQ(r.name, c.name) << c.what;
  }

  // The client is asked for USER once it agrees; the question comes once.
  const Exchange agreed = talk(kWillEnviron);
  EXPECT_NE(agreed.sent.find(kSendUser), std::string::npos);
  const Exchange asked = talk(kWontEnviron + "Bob\r");
  EXPECT_NE(asked.sent.find("Your name"), std::string::npos);
  EXPECT_NE(asked.sent.find("Bob\r\n"), std::string::npos) << "echoed";
}

TEST(CallerName, PiecesGiveWhatTheWholeGives) {
  const std::string bytes = kWillEnviron + isReply(std::string(1, '\0') +
                                                   "USER\x01"
                                                   "Gil");
  const Exchange whole = talk(bytes);
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    CallerNameQuery q;
    std::string sent = q.start();
    for (char c : bytes.substr(0, split)) sent += q.feed(static_cast<std::uint8_t>(c));
    for (char c : bytes.substr(split)) sent += q.feed(static_cast<std::uint8_t>(c));
    EXPECT_EQ(sent, whole.sent) << split;
    EXPECT_EQ(q.name(), "Gil") << split;
  }
}

}  // namespace
}  // namespace korvali_drop
