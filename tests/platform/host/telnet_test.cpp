// The telnet layer of socket lines, and the line settings' syntax.

#include <gtest/gtest.h>

#include <string>

#include "platform/host/line_choice.h"
#include "platform/host/telnet.h"

namespace platform::host {
namespace {

using namespace std::string_literals;

// A view, not a copy: the string must outlive the call that uses it. The length comes from size(),
// so NUL bytes inside the string are passed on too.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One exchange: the bytes from the wire, the data left for the program and the bytes to send back.
// These are std::string because a plain char pointer would end at the first NUL.
struct Case {
  const char* name;
  std::string in;
  std::string data;
  std::string replies;
};

TEST(TelnetDecoderTest, StripsCommandsAndAnswersMinimally) {
  // In these strings ff starts a command, and fb, fc, fd and fe are will, wont, do and dont.
  // Inputs holding a NUL carry the s suffix to keep their full length. A literal is split where
  // the next letter would otherwise be read as part of the hex escape, as in \x01 followed by a.
  const Case cases[] = {
      {"plain", "Yes\r", "Yes\r", ""},
      {"cr nul", "a\r\0b"s, "a\rb", ""},
      {"cr lf", "a\r\nb", "a\rb", ""},
      {"cr cr", "\r\r\n", "\r\r", ""},
      {"doubled iac", "x\xff\xffy", "x\xffy", ""},
      {"do echo already offered",
       "\xff\xfd\x01"
       "a",
       "a", ""},
      {"do sga already offered", "\xff\xfd\x03", "", ""},
      {"do ttype refused once", "\xff\xfd\x18\xff\xfd\x18", "", "\xff\xfc\x18"},
      {"will naws refused", "\xff\xfb\x1f", "", "\xff\xfe\x1f"},
      {"will sga accepted", "\xff\xfb\x03\xff\xfb\x03", "", "\xff\xfd\x03"},
      {"dont echo", "\xff\xfe\x01", "", "\xff\xfc\x01"},
      {"wont unknown ignored", "\xff\xfc\x18", "", ""},
      {"subnegotiation skipped",
       "a\xff\xfa\x18\x00xterm\xff\xf0"
       "b"s,
       "ab", ""},
      {"iac inside subnegotiation data", "\xff\xfa\x1f\xff\xff\x10\xff\xf0z", "z", ""},
      {"nop and go-ahead dropped", "\xff\xf1q\xff\xf9", "q", ""},
  };
  for (const Case& c : cases) {
    // A new decoder for each case, since it remembers what it has answered: the second "do ttype"
    // in one input gets no second refusal.
    TelnetDecoder whole;
    std::string data, replies;
    whole.feed(bytes(c.in), data, replies);
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(replies, c.replies) << c.name;
    // Byte by byte gives the same.
    TelnetDecoder pieces;
    std::string data2, replies2;
    for (char ch : c.in) {
      const std::string one(1, ch);
      // One byte a call splits commands and line ends between calls, so the decoder has to carry
      // its state over. For "a\r\nb" the \r arrives alone and the \n of the next call must still
      // be dropped, giving "a\rb". The output strings collect over all the calls.
      pieces.feed(bytes(one), data2, replies2);
    }
    EXPECT_EQ(data2, c.data) << c.name << " in pieces";
    EXPECT_EQ(replies2, c.replies) << c.name << " in pieces";
  }
}

TEST(TelnetDecoderTest, EncodeDoublesIacAndGreetingOffersEchoAndSga) {
  std::string out;
  for (std::uint8_t b : {std::uint8_t{'A'}, std::uint8_t{0xFF}, std::uint8_t{0x0D}})
    telnetEncode(b, out);
  // A carriage return goes out as it is, with no NUL or line feed added.
  EXPECT_EQ(out, "A\xff\xff\r");
  // The greeting offers echo (01) and suppress-go-ahead (03) with will, which is why a do for
  // either one needs no reply in the decoder cases.
  EXPECT_EQ(telnetGreeting(), "\xff\xfb\x01\xff\xfb\x03");
}

TEST(LineChoiceTest, ParsesEachKind) {
  // The fields expected after parsing; -1 and the empty strings are what a kind leaves in fields
  // it does not use.
  struct LineCase {
    const char* text;
    LineChoice::Type type;
    int fd;
    const char* host;
    const char* port;
    const char* path;
    Telnet telnet;
  };
  using T = LineChoice::Type;
  // The port follows the last colon, and brackets around an IPv6 host are removed: "[::1]:2323"
  // gives host "::1" and port "2323". An empty host is accepted for listen, while "tcp::23" is
  // among the refused texts below.
  for (const LineCase s :
       {LineCase{"stdio", T::kStdio, -1, "", "", "", Telnet::kOff},
        LineCase{"pty", T::kPty, -1, "", "", "", Telnet::kOff},
        LineCase{"fd:3", T::kFd, 3, "", "", "", Telnet::kOff},
        LineCase{"fd:0,telnet", T::kFd, 0, "", "", "", Telnet::kOn},
        LineCase{"tcp:bbs.example:23", T::kTcp, -1, "bbs.example", "23", "", Telnet::kOff},
        LineCase{"tcp:[::1]:2323,telnet", T::kTcp, -1, "::1", "2323", "", Telnet::kOn},
        LineCase{"listen:127.0.0.1:2323,telnet", T::kListen, -1, "127.0.0.1", "2323", "",
                 Telnet::kOn},
        LineCase{"listen::2323", T::kListen, -1, "", "2323", "", Telnet::kOff},
        LineCase{"tty:/dev/ttyS0", T::kTty, -1, "", "", "/dev/ttyS0", Telnet::kOff}}) {
    const auto parsed = parseLineChoice(s.text);
    // Stops the test before an empty result is dereferenced.
    ASSERT_TRUE(parsed) << s.text;
    EXPECT_EQ(parsed->type, s.type) << s.text;
    EXPECT_EQ(parsed->fd, s.fd) << s.text;
    EXPECT_EQ(parsed->host, s.host) << s.text;
    EXPECT_EQ(parsed->port, s.port) << s.text;
    EXPECT_EQ(parsed->path, s.path) << s.text;
    EXPECT_EQ(parsed->telnet, s.telnet) << s.text;
  }
  // Covers missing and malformed values, an unknown kind, and telnet on stdio, pty and tty, which
  // do not take it.
  for (const char* bad : {"", "serial", "fd:", "fd:x", "fd:-1", "fd:3x", "tcp:host", "tcp::23",
                          "tcp:host:port", "listen:1.2.3.4:", "tty:", "stdio,telnet", "pty,telnet",
                          "tty:/dev/ttyS0,telnet", ",telnet"}) {
    EXPECT_FALSE(parseLineChoice(bad)) << bad;
  }
}

TEST(LineChoiceTest, OneCharsetOptionAtMostAutoOnEveryLine) {
  struct CharsetCase {
    const char* text;
    Telnet telnet;
    Utf8 utf8;
  };
  // Options may come in either order. The charset ends as kAuto with auto and as kOff with cp437,
  // whether or not telnet is there as well.
  for (const CharsetCase c : {CharsetCase{"stdio,auto", Telnet::kOff, Utf8::kAuto},
                              CharsetCase{"pty,auto", Telnet::kOff, Utf8::kAuto},
                              CharsetCase{"tty:/dev/ttyS0,auto", Telnet::kOff, Utf8::kAuto},
                              CharsetCase{"fd:3,auto,telnet", Telnet::kOn, Utf8::kAuto},
                              CharsetCase{"listen::23,telnet,auto", Telnet::kOn, Utf8::kAuto},
                              CharsetCase{"tcp:h:23,cp437", Telnet::kOff, Utf8::kOff},
                              CharsetCase{"fd:3,telnet,cp437", Telnet::kOn, Utf8::kOff}}) {
    const auto parsed = parseLineChoice(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->telnet, c.telnet) << c.text;
    EXPECT_EQ(parsed->utf8, c.utf8) << c.text;
  }
  std::string problem;
  EXPECT_FALSE(parseLineChoice("stdio,auto,utf8", &problem));
  // The message has to name an option the user can recognise, here the ",auto" that clashes with
  // utf8.
  EXPECT_NE(problem.find(",auto"), std::string::npos) << problem;
  // A second charset option is refused even when it repeats the first or telnet stands between the
  // two, and option names are case-sensitive.
  for (const char* bad :
       {"stdio,auto,auto", "fd:3,cp437,telnet,auto", "pty,auto,telnet", "stdio,AUTO", ",auto"}) {
    EXPECT_FALSE(parseLineChoice(bad)) << bad;
  }
}

TEST(LineChoiceTest, PortsOutsideTheirRangeAreRefusedWithTheReason) {
  EXPECT_EQ(parseLineChoice("tcp:h:1")->port, "1");
  EXPECT_EQ(parseLineChoice("listen::65535")->port, "65535");
  // Port 0 is valid for listen alone; for tcp the range starts at 1.
  EXPECT_EQ(parseLineChoice("listen::0")->port, "0") << "any free port, shown while waiting";
  struct Refused {
    const char* text;
    const char* problem;
  };
  // The longest port is ten times 2 to the 64th, which would wrap to 0 in 64-bit arithmetic, yet
  // the message must show it as typed. A sign or a trailing space makes the port not a number, and
  // "listen:2323" is read as a host without a port.
  for (const Refused r : {
           Refused{"listen:127.0.0.1:99999", "the port 99999 is outside 0..65535"},
           Refused{"listen::65536", "the port 65536 is outside 0..65535"},
           Refused{"tcp:h:0", "the port 0 is outside 1..65535"},
           Refused{"tcp:h:184467440737095516160",
                   "the port 184467440737095516160 is outside 1..65535"},
           Refused{"tcp:h:-23", "the port \"-23\" is not a number"},
           Refused{"tcp:h:23 ", "the port \"23 \" is not a number"},
           Refused{"listen:2323", "no :PORT after the host (HOST:PORT)"},
           Refused{"tcp:h", "no :PORT after the host (HOST:PORT)"},
       }) {
    // New for each case, so a message left from the one before cannot satisfy the comparison.
    std::string problem;
    EXPECT_FALSE(parseLineChoice(r.text, &problem)) << r.text;
    EXPECT_EQ(problem, r.problem) << r.text;
  }
}

TEST(LineChoiceTest, Utf8GoesWithEveryLineAndWithTelnetInEitherOrder) {
  struct Utf8Case {
    const char* text;
    LineChoice::Type type;
    Telnet telnet;
  };
  using T = LineChoice::Type;
  for (const Utf8Case s :
       {Utf8Case{"stdio,utf8", T::kStdio, Telnet::kOff},
        Utf8Case{"pty,utf8", T::kPty, Telnet::kOff},
        Utf8Case{"tty:/dev/ttyS0,utf8", T::kTty, Telnet::kOff},
        Utf8Case{"fd:3,utf8", T::kFd, Telnet::kOff},
        Utf8Case{"tcp:h:23,utf8", T::kTcp, Telnet::kOff},
        Utf8Case{"listen:127.0.0.1:2323,telnet,utf8", T::kListen, Telnet::kOn},
        Utf8Case{"listen:127.0.0.1:2323,utf8,telnet", T::kListen, Telnet::kOn}}) {
    const auto parsed = parseLineChoice(s.text);
    ASSERT_TRUE(parsed) << s.text;
    EXPECT_EQ(parsed->type, s.type) << s.text;
    EXPECT_EQ(parsed->telnet, s.telnet) << s.text;
    EXPECT_EQ(parsed->utf8, Utf8::kOn) << s.text;
  }
  // The options are cut off before the port or path is read, so neither keeps a trailing ",utf8".
  EXPECT_EQ(parseLineChoice("listen:127.0.0.1:2323,utf8,telnet")->port, "2323");
  EXPECT_EQ(parseLineChoice("tty:/dev/ttyS0,utf8")->path, "/dev/ttyS0");
  // Telnet alone does not turn UTF-8 on.
  EXPECT_EQ(parseLineChoice("fd:3,telnet")->utf8, Utf8::kOff);
  // Refuses a repeated option, telnet on a pty, other spellings of utf8 and an empty option after
  // a trailing comma.
  for (const char* bad : {",utf8", "stdio,utf8,utf8", "fd:3,telnet,utf8,telnet", "pty,utf8,telnet",
                          "stdio,UTF8", "stdio,utf8,", "tcp:h:23,utf-8"}) {
    EXPECT_FALSE(parseLineChoice(bad)) << bad;
  }
}

}  // namespace
}  // namespace platform::host
