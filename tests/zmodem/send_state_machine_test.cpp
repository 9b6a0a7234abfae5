// The send exchange against a scripted receiver on the test clock.

#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <functional>

#include "platform/hw/clock.h"
#include "serial/port.h"
#include "zmodem/crc.h"
#include "zmodem/file_source.h"
#include "zmodem/frame_names.h"
#include "zmodem/random_bytes.h"
#include "zmodem/send_run.h"
#include "zmodem/status.h"

namespace {

using namespace zmodem;
using zmodem_test::Event;
using zmodem_test::ReceiverSettings;
using zmodem_test::ScriptedReceiver;
using zmodem_test::SendRun;
using zmodem_test::wellBehaved;

// The settings are captured by value, so the script can outlive this call.
ScriptedReceiver::Script receiver(ReceiverSettings settings = {}) {
  return [settings](ScriptedReceiver& rx, const Event& e) { wellBehaved(rx, e, settings); };
}

// One letter for each subpacket, in order: h is ZCRCE, i is ZCRCG, j is ZCRCQ and k is ZCRCW.
std::string frameEnds(const std::vector<Event>& subpackets) {
  std::string ends;
  for (const Event& e : subpackets) ends.push_back(static_cast<char>(e.frameEnd));
  return ends;
}

TEST(SendStateMachine, ReceiverThatNeverAnswersGetsElevenZrqinitsAndTheRunEnds) {
  SendRun run(nullptr);
  run.dir.write("a.bin", "data");
  EXPECT_EQ(run.send(run.path("a.bin")), kNoReceiver);
  EXPECT_EQ(run.rx.headers(kZrqinit).size(), 11u);
  EXPECT_EQ(run.rx.events().front().raw, "rz\r");
}

TEST(SendStateMachine, CrcKindFollowsTheReceiversFlag) {
  for (const std::uint8_t flags : {std::uint8_t{0x03}, std::uint8_t{0x23}}) {
    SendRun run(receiver({.flags = flags}));
    const std::string bytes = zmodem_test::randomBytes(5000, flags);
    run.dir.write("a.bin", bytes);
    EXPECT_EQ(run.send(run.path("a.bin")), 0);
    const char want = flags & 0x20 ? 'C' : 'A';
    for (const std::uint8_t type : {kZfile, kZdata, kZeof}) {
      ASSERT_FALSE(run.rx.headers(type).empty());
      for (const Event& h : run.rx.headers(type)) EXPECT_EQ(h.format, want) << frameName(type);
    }
    for (const Event& s : run.rx.subpackets()) {
      EXPECT_EQ(s.format, want);
      EXPECT_TRUE(s.crcOk);
    }
    EXPECT_TRUE(run.assembled() == bytes);
    EXPECT_NE(run.rx.wire().find("OO"), std::string::npos);
  }
}

TEST(SendStateMachine, WindowOf2048EndsEverySecondBlockWithZcrcwAndWaitsForZack) {
  SendRun run(receiver({.bufferSize = 2048}));
  const std::string bytes = zmodem_test::randomBytes(5000, 9);
  run.dir.write("a.bin", bytes);
  EXPECT_EQ(run.send(run.path("a.bin")), 0);
  // The file information, then i k | i k | h with a ZDATA header before each.
  EXPECT_EQ(frameEnds(run.rx.subpackets()), "kikikh");
  EXPECT_EQ(run.rx.headers(kZdata).size(), 3u);
  EXPECT_TRUE(run.assembled() == bytes);
}

TEST(SendStateMachine, StreamsWithoutAWindowAndEndsTheFileWithZcrce) {
  SendRun run(receiver());
  run.dir.write("exact.bin", std::string(1024, 'x'));
  EXPECT_EQ(run.send(run.path("exact.bin")), 0);
  const auto subpackets = run.rx.subpackets();
  ASSERT_EQ(subpackets.size(), 2u);
  EXPECT_EQ(subpackets[1].frameEnd, kZcrce);
  EXPECT_EQ(subpackets[1].data.size(), 1024u);
  EXPECT_EQ(run.rx.headers(kZeof).at(0).position(), 1024u);
}

TEST(SendStateMachine, EmptyFileSendsOneEmptyZcrceAndZeofAtZero) {
  SendRun run(receiver());
  run.dir.write("empty.bin", "");
  EXPECT_EQ(run.send(run.path("empty.bin")), 0);
  const auto subpackets = run.rx.subpackets();
  ASSERT_EQ(subpackets.size(), 2u);
  EXPECT_EQ(subpackets[0].data.substr(0, 12), std::string("empty.bin\0"
                                                          "0 ",
                                                          12));
  EXPECT_EQ(subpackets[1].data, "");
  EXPECT_EQ(subpackets[1].frameEnd, kZcrce);
  EXPECT_EQ(run.rx.headers(kZeof).at(0).position(), 0u);
}

TEST(SendStateMachine, FileInformationIsLowerCaseNameSizeAndOctalTime) {
  SendRun run(receiver());
  run.dir.write("Report.TXT", "12345");
  EXPECT_EQ(run.send(run.path("Report.TXT")), 0);
  const std::string info = run.rx.subpackets().at(0).data;
  // name, NUL, size, space, 12 octal digits, NUL
  ASSERT_EQ(info.size(), 11u + 1 + 13 + 1);
  EXPECT_EQ(info.substr(0, 13), std::string("report.txt\0"
                                            "5 ",
                                            13));
  EXPECT_EQ(info.find_first_not_of("01234567", 13), 25u);
  EXPECT_EQ(info.back(), '\0');
  EXPECT_EQ(run.rx.headers(kZfile).at(0).p[2], kZmNew);
}

TEST(SendStateMachine, SkippedFilesMoveOnAndStillSucceed) {
  SendRun run([](ScriptedReceiver& rx, const Event& e) {
    if (e.kind == Event::Kind::kSubpacket && e.frameEnd == kZcrcw) {
      rx.hexHeader(kZskip, 0);
    } else {
      wellBehaved(rx, e, {});
    }
  });
  run.dir.write("a.zip", "one");
  run.dir.write("b.zip", "two");
  EXPECT_EQ(run.send(run.path("*.zip")), 0);
  EXPECT_EQ(run.rx.headers(kZfile).size(), 2u);
  EXPECT_TRUE(run.rx.headers(kZdata).empty());
}

TEST(SendStateMachine, ZcrcIsAnsweredWithTheFileCrcRegisterThenDataFollow) {
  bool asked = false;
  SendRun run([&asked](ScriptedReceiver& rx, const Event& e) {
    if (e.kind == Event::Kind::kSubpacket && e.frameEnd == kZcrcw && !asked) {
      asked = true;
      rx.hexHeader(kZcrc, 0);
    } else if (e.kind == Event::Kind::kHeader && e.type == kZcrc) {
      rx.hexHeader(kZrpos, 0);
    } else {
      wellBehaved(rx, e, {});
    }
  });
  run.dir.write("a.txt", "123456789");
  EXPECT_EQ(run.send(run.path("a.txt")), 0);
  const auto answers = run.rx.headers(kZcrc);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].format, 'B');
  // The register, not the standard CRC-32 (0xCBF43926) of "123456789".
  EXPECT_EQ(answers[0].position(), ~0xCBF43926u);
  EXPECT_EQ(run.assembled(), "123456789");
}

TEST(SendStateMachine, ZchallengeBeforeZrinitIsEchoedInZack) {
  bool challenged = false;
  SendRun run([&challenged](ScriptedReceiver& rx, const Event& e) {
    if (e.kind == Event::Kind::kHeader && e.type == kZrqinit && !challenged) {
      challenged = true;
      rx.hexHeaderFlags(kZchallenge, 0x12, 0x34, 0x56, 0x78);
    } else if (e.kind == Event::Kind::kHeader && e.type == kZack) {
      rx.hexHeaderFlags(kZrinit, 0, 0, 0, 0x23);
    } else {
      wellBehaved(rx, e, {});
    }
  });
  run.dir.write("a.txt", "x");
  EXPECT_EQ(run.send(run.path("a.txt")), 0);
  const auto ack = run.rx.headers(kZack);
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0].position(), 0x78563412u);
}

// The block sizes sent after each ZDATA header.
std::vector<std::vector<std::size_t>> blocksPerZdata(const ScriptedReceiver& rx) {
  std::vector<std::vector<std::size_t>> out;
  bool data = false;
  for (const Event& e : rx.events()) {
    if (e.kind == Event::Kind::kHeader) {
      data = e.type == kZdata;
      if (data) out.emplace_back();
    } else if (e.kind == Event::Kind::kSubpacket && data) {
      out.back().push_back(e.data.size());
    }
  }
  return out;
}

TEST(SendStateMachine, RepositionHalvesTheBlockDownTo256AndTheFifthBlockIsFullAgain) {
  int zdata = 0;
  int blocksInRun = 0;
  SendRun run(
      [&](ScriptedReceiver& rx, const Event& e) {
        if (e.kind == Event::Kind::kHeader && e.type == kZdata) {
          ++zdata;
          blocksInRun = 0;
          return;
        }
        if (e.kind == Event::Kind::kSubpacket && zdata > 0 && ++blocksInRun == 2 && zdata <= 3) {
          // Each back into what the run before it sent.
          rx.hexHeader(kZrpos, zdata == 3 ? 2200u : 1000u * zdata);
          return;
        }
        wellBehaved(rx, e, {});
      },
      2078);  // the smallest buffer: the receiver hears of every few blocks
  const std::string bytes = zmodem_test::randomBytes(30000, 11);
  run.dir.write("a.bin", bytes);
  EXPECT_EQ(run.send(run.path("a.bin")), 0);
  const auto runs = blocksPerZdata(run.rx);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(run.rx.headers(kZdata)[1].position(), 1000u);
  EXPECT_EQ(run.rx.headers(kZdata)[2].position(), 2000u);
  EXPECT_EQ(run.rx.headers(kZdata)[3].position(), 2200u);
  EXPECT_EQ(runs[1].at(0), 512u);
  EXPECT_EQ(runs[2].at(0), 256u);
  // A third ZRPOS at 256 stays at 256.
  const std::vector<std::size_t> recovered(runs[3].begin(), runs[3].begin() + 6);
  EXPECT_EQ(recovered, (std::vector<std::size_t>{256, 256, 256, 256, 1024, 1024}));
  EXPECT_TRUE(run.assembled() == bytes);
  EXPECT_GE(transferErrors(*run.sender->transfer), 3);
}

// A ZRPOS whose first bytes arrive while the last block goes out and the
// rest only after ZEOF: the header reader keeps its place across the drain,
// or the request is lost and the receiver waits for data that never come.
TEST(SendStateMachine, ZrposSplitAcrossTheEndOfTheFileStillRepositions) {
  const std::string body("\x09\x00\x04\x00\x00", 5);
  char zrpos[32];
  std::snprintf(zrpos, sizeof zrpos,
                "**\x18"
                "B0900040000%04x\r\x8a\x11",
                zmodem_test::crc16Of(body));
  bool inData = false;
  bool split = false;
  bool rest = false;
  SendRun run(
      [&](ScriptedReceiver& rx, const Event& e) {
        if (e.kind == Event::Kind::kHeader && e.type == kZdata) inData = true;
        if (e.kind == Event::Kind::kSubpacket && inData && !split) {
          split = true;
          rx.raw(std::string_view(zrpos, 9));
          return;
        }
        if (e.kind == Event::Kind::kHeader && e.type == kZeof && split && !rest) {
          rest = true;
          rx.raw(zrpos + 9);
          return;
        }
        wellBehaved(rx, e, {});
      },
      2078);
  const std::string bytes = zmodem_test::randomBytes(3000, 12);
  run.dir.write("a.bin", bytes);
  EXPECT_EQ(run.send(run.path("a.bin")), 0);
  ASSERT_TRUE(rest);
  const auto zdata = run.rx.headers(kZdata);
  ASSERT_EQ(zdata.size(), 2u);
  EXPECT_EQ(zdata[1].position(), 1024u);
  EXPECT_TRUE(run.assembled() == bytes);
}

// Header starts on the wire that are not the sender's own headers.
std::size_t strayHeaderStarts(const ScriptedReceiver& rx) {
  std::size_t starts = 0;
  const std::string& wire = rx.wire();
  for (std::size_t i = 0; i + 2 < wire.size(); ++i) {
    const int format = wire[i + 2] & 0x7F;
    starts += (wire[i] & 0x7F) == '*' && wire[i + 1] == '\x18' && format >= 'A' && format <= 'C';
  }
  std::size_t headers = 0;
  for (const Event& e : rx.events()) headers += e.kind == Event::Kind::kHeader ? 1 : 0;
  return starts - headers;
}

// A receiver that wants control bytes escaped: "*" before 0x01..0x03 would
// go out as a header start in the data, so a subpacket ends after the "*".
// The file's time goes into the file information, and so into its CRC:
// the time is fixed (in UTC) to one whose CRC holds such a start.
TEST(SendStateMachine, EscapedControlBytesNeverMakeAHeaderStartInTheData) {
  const char* savedTz = std::getenv("TZ");
  const std::string saved = savedTz != nullptr ? savedTz : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  SendRun run(receiver({.flags = zmodem_test::kCanFdxOvio | kCanFc32 | kEscCtl}));
  std::string bytes = zmodem_test::randomBytes(5000, 15);
  bytes.replace(100, 2, "*\x01");
  bytes.replace(1500, 2, "\xaa\x83");
  bytes.replace(4998, 2, "*\x02");  // the last two bytes of the file
  run.dir.write("a.bin", bytes);
  const struct utimbuf stamp = {.actime = 1798005926, .modtime = 1798005926};
  ASSERT_EQ(::utime(run.path("a.bin").c_str(), &stamp), 0);
  EXPECT_EQ(run.send(run.path("a.bin")), 0);
  if (savedTz != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_TRUE(run.assembled() == bytes);
  EXPECT_EQ(strayHeaderStarts(run.rx), 0u);
  // The information reads the same to the receiver, whatever 0 bytes follow.
  const std::string information = run.rx.subpackets().front().data;
  const std::string expected(
      "a.bin\0"
      "5000 015312662246\0",
      23);
  EXPECT_EQ(information.substr(0, expected.size()), expected);
  EXPECT_EQ(information.find_first_not_of('\0', expected.size()), std::string::npos);
}

// The CRC bytes after a ZCRCG block as they go out, before escaping.
std::string crcAfter(const std::string& block, bool crc32) {
  std::string out;
  if (crc32) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : block + "i")
      crc = zmodem::crc32Update(static_cast<std::uint8_t>(c), crc);
    crc = ~crc;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(crc >> (8 * i)));
  } else {
    const std::uint16_t crc = zmodem_test::crc16Of(block + "i");
    out = {static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
  }
  return out;
}

bool lookalike(char star, char next) {
  return (star & 0x7F) == '*' && (next & 0x7F) >= 1 && (next & 0x7F) <= 3;
}

// A 1024-byte block without "*" whose last bytes are turned until its CRC
// does what is asked.
std::string blockWhoseCrc(unsigned seed, bool crc32, bool (*wanted)(const std::string&)) {
  std::string block = zmodem_test::randomBytes(1024, seed);
  for (char& c : block) {
    if ((c & 0x7F) == '*') c = 'x';
  }
  for (std::uint32_t turn = 0;; ++turn) {
    for (int i = 0; i < 4; ++i) block[1019 + i] = static_cast<char>('a' + (turn >> (5 * i)) % 26);
    if (wanted(crcAfter(block, crc32))) return block;
  }
}

// The same with the CRC: a "*" then 0x01..0x03 among its bytes, or a "*"
// last before a block that starts with 0x01, must not go out as a header
// start either.
TEST(SendStateMachine, EscapedControlBytesNeverMakeAHeaderStartWithTheCrc) {
  for (const bool crc32 : {true, false}) {
    const std::string inside = blockWhoseCrc(21, crc32, [](const std::string& crc) {
      for (std::size_t i = 0; i + 1 < crc.size(); ++i) {
        if (lookalike(crc[i], crc[i + 1])) return true;
      }
      return false;
    });
    const std::string last =
        blockWhoseCrc(22, crc32, [](const std::string& crc) { return (crc.back() & 0x7F) == '*'; });
    // The empty subpacket after the first block keeps the next two on the
    // 1024-byte grid.
    std::string between = "\x01" + zmodem_test::randomBytes(1023, 23);
    std::string tail = zmodem_test::randomBytes(3000, 24);
    for (std::string* part : {&between, &tail}) {
      for (char& c : *part) {
        if ((c & 0x7F) == '*') c = 'x';
      }
    }
    const std::string bytes = last + between + inside + tail;
    const std::uint8_t flags = zmodem_test::kCanFdxOvio | kEscCtl | (crc32 ? kCanFc32 : 0);
    SendRun run(receiver({.flags = flags}));
    run.dir.write("a.bin", bytes);
    EXPECT_EQ(run.send(run.path("a.bin")), 0);
    EXPECT_TRUE(run.assembled() == bytes) << crc32;
    EXPECT_EQ(strayHeaderStarts(run.rx), 0u) << crc32;
  }
}

// A hex header of the type whose CRC does not match, as a line that
// corrupted it in transit delivers it.
std::string garbledHexHeader(std::uint8_t type) {
  const std::string body{static_cast<char>(type), 0, 0, 0, 0};
  const std::uint16_t crc = zmodem_test::crc16Of(body) ^ 0x0101;
  char text[32];
  std::snprintf(text, sizeof text,
                "**\x18"
                "B%02x00000000%04x\r\x8a\x11",
                type, crc);
  return text;
}

// One header of the end of a file or of the run is lost to the line: the
// receiver answers as it would, and the sender must repeat itself rather
// than wait or leave.
TEST(SendStateMachine, EndPhaseRecoversFromOneLostHeader) {
  constexpr std::uint32_t kSize = 3000;
  struct Case {
    const char* name;
    std::uint8_t lost;  // the sender's header the receiver did not read
    std::function<void(ScriptedReceiver&)> answer;
    std::uint8_t repeated;  // what the sender must send again
  };
  const Case cases[] = {
      {"ZRPOS after a broken ZEOF", kZeof,
       [](ScriptedReceiver& rx) { rx.hexHeader(kZrpos, kSize); }, kZeof},
      {"ZNAK after a broken ZEOF", kZeof, [](ScriptedReceiver& rx) { rx.hexHeader(kZnak, 0); },
       kZeof},
      {"garbled ZRINIT after ZEOF", kZeof,
       [](ScriptedReceiver& rx) { rx.raw(garbledHexHeader(kZrinit)); }, kZeof},
      {"ZRINIT again after a broken ZFIN", kZfin,
       [](ScriptedReceiver& rx) { rx.hexHeaderFlags(kZrinit, 0, 0, 0, kCanFc32); }, kZfin},
      {"ZNAK after a broken ZFIN", kZfin, [](ScriptedReceiver& rx) { rx.hexHeader(kZnak, 0); },
       kZfin},
      {"garbled ZFIN from the receiver", kZfin,
       [](ScriptedReceiver& rx) { rx.raw(garbledHexHeader(kZfin)); }, kZfin},
  };
  const std::string bytes = zmodem_test::randomBytes(kSize, 31);
  for (const Case& c : cases) {
    bool faulted = false;
    SendRun run([&](ScriptedReceiver& rx, const Event& e) {
      if (!faulted && e.kind == Event::Kind::kHeader && e.type == c.lost) {
        faulted = true;
        c.answer(rx);
        return;
      }
      wellBehaved(rx, e, {});
    });
    run.dir.write("a.bin", bytes);
    EXPECT_EQ(run.send(run.path("a.bin")), 0) << c.name;
    EXPECT_EQ(run.rx.headers(c.repeated).size(), 2u) << c.name;
    EXPECT_TRUE(run.rx.headers(kZnak).empty()) << c.name;
    EXPECT_TRUE(run.assembled() == bytes) << c.name;
    EXPECT_NE(run.rx.wire().find("OO"), std::string::npos) << c.name;
    // Every repeat came at once, not after a time-out.
    EXPECT_LT(platform::hw::monotonicMs(), 1000) << c.name;
  }
}

TEST(SendStateMachine, UnansweredZfinStillEndsWithSuccessAfterTwentySeconds) {
  SendRun run(receiver({.answerFin = false}));
  run.dir.write("a.txt", "x");
  EXPECT_EQ(run.send(run.path("a.txt")), 0);
  EXPECT_EQ(run.rx.headers(kZfin).size(), 1u);
  EXPECT_EQ(run.rx.wire().find("OO"), std::string::npos);
}

TEST(SendStateMachine, AbortKeyPutsTheCancelSequenceOnTheLine) {
  // Static, so the lambda below can use it without a capture. It is set to zero again in case the
  // test is repeated in one process.
  static int steps = 0;
  steps = 0;
  SendRun run(receiver());
  // True on the fortieth call only; the file is long enough for the transfer to be still under way
  // by then.
  run.port.port()->abortCheck = [] { return ++steps == 40; };
  run.dir.write("a.bin", zmodem_test::randomBytes(200000, 3));
  EXPECT_EQ(run.send(run.path("a.bin")), kCancelled);
  EXPECT_NE(run.rx.wire().find(std::string(kCancelSequence)), std::string::npos);
}

// Five CANs in a row cancel, in answer to ZRQINIT as after ZFILE; four do
// not.
TEST(SendStateMachine, ReceiverCancelsWithFiveCans) {
  struct Case {
    const char* when;
    bool afterZfile;
    int cans;
    std::uint16_t status;
  };
  for (const Case c :
       {Case{"waiting for ZRINIT", false, 5, kCancelled}, Case{"waiting for ZRINIT", false, 4, 0},
        Case{"after ZFILE", true, 10, kCancelled}}) {
    bool sent = false;
    SendRun run([&](ScriptedReceiver& rx, const Event& e) {
      const bool now = c.afterZfile ? e.kind == Event::Kind::kSubpacket && e.frameEnd == kZcrcw
                                    : e.kind == Event::Kind::kHeader && e.type == kZrqinit;
      if (now && !sent) {
        sent = true;
        rx.raw(std::string(static_cast<std::size_t>(c.cans), '\x18'));
        if (c.cans >= 5) return;
      }
      wellBehaved(rx, e, {});
    });
    run.dir.write("a.bin", "abc");
    EXPECT_EQ(run.send(run.path("a.bin")), c.status) << c.when << ", " << c.cans << " CANs";
    if (c.status == kCancelled) EXPECT_TRUE(run.rx.headers(kZdata).empty()) << c.when;
  }
}

// The answers to a header while data stream, at the end of a window and
// after ZEOF: a cancel ends the run, ZRPOS sends again (an error only
// while data go out), ZACK changes nothing and anything else is refused.
TEST(SendStateMachine, DataStatesAnswerTheReceiversHeaders) {
  enum class When { kStreaming, kWindowEnd, kAfterZeof };
  struct Case {
    const char* name;
    When when;
    std::uint8_t type;
    std::uint16_t status;
    std::size_t naks;  // binary ZNAKs the sender sends
    int errors;
  };
  const Case cases[] = {
      {"ZCAN while streaming", When::kStreaming, kZcan, kCancelled, 0, 0},
      {"ZABORT while streaming", When::kStreaming, kZabort, kCancelled, 0, 0},
      {"ZRPOS while streaming", When::kStreaming, kZrpos, 0, 0, 1},
      {"ZACK while streaming", When::kStreaming, kZack, 0, 0, 0},
      {"ZCOMMAND while streaming", When::kStreaming, kZcommand, 0, 1, 0},
      {"ZCAN at a window's end", When::kWindowEnd, kZcan, kCancelled, 0, 0},
      {"ZRPOS at a window's end", When::kWindowEnd, kZrpos, 0, 0, 1},
      // Refused, then the wait times out: the data go on with a new ZDATA.
      {"ZCOMMAND at a window's end", When::kWindowEnd, kZcommand, 0, 1, 1},
      {"ZABORT after ZEOF", When::kAfterZeof, kZabort, kCancelled, 0, 0},
      {"ZRPOS after ZEOF", When::kAfterZeof, kZrpos, 0, 0, 0},
      {"ZACK after ZEOF", When::kAfterZeof, kZack, 0, 0, 1},
      // Refused, then the wait times out and ZEOF goes again.
      {"ZCOMMAND after ZEOF", When::kAfterZeof, kZcommand, 0, 1, 1},
  };
  const std::string bytes = zmodem_test::randomBytes(20000, 41);
  for (const Case& c : cases) {
    ReceiverSettings settings;
    if (c.when == When::kWindowEnd) settings.bufferSize = 2048;
    bool sent = false;
    SendRun run([&](ScriptedReceiver& rx, const Event& e) {
      const bool inData = !rx.headers(kZdata).empty();
      bool now = false;
      switch (c.when) {
        case When::kStreaming:
          now = inData && e.kind == Event::Kind::kSubpacket;
          break;
        case When::kWindowEnd:
          now = inData && e.kind == Event::Kind::kSubpacket && e.frameEnd == kZcrcw;
          break;
        case When::kAfterZeof:
          now = e.kind == Event::Kind::kHeader && e.type == kZeof;
          break;
      }
      if (now && !sent) {
        sent = true;
        rx.hexHeader(c.type, 0);
        // A streaming sender has not waited for an answer.
        if (c.when != When::kStreaming) return;
      }
      wellBehaved(rx, e, settings);
    });
    run.dir.write("a.bin", bytes);
    EXPECT_EQ(run.send(run.path("a.bin")), c.status) << c.name;
    ASSERT_TRUE(sent) << c.name;
    // Counted on the wire: while data stream, the ZNAK lands inside the
    // ZDATA frame, where a receiver reads it as data that fail their CRC.
    const std::string nak(
        "*\x18"
        "C\x06");
    std::size_t naks = 0;
    for (auto at = run.rx.wire().find(nak); at != std::string::npos;
         at = run.rx.wire().find(nak, at + 1)) {
      ++naks;
    }
    EXPECT_EQ(naks, c.naks) << c.name;
    EXPECT_EQ(transferErrors(*run.sender->transfer), c.errors) << c.name;
    if (c.status == 0 && !(c.when == When::kStreaming && c.naks > 0)) {
      EXPECT_TRUE(run.assembled() == bytes) << c.name;
    }
  }
}

// A position past the end of the file is held to the end: nothing beyond
// it is read, counted or announced.
TEST(SendStateMachine, ZrposPastTheEndIsHeldToTheFile) {
  for (const bool inData : {false, true}) {
    bool asked = false;
    SendRun run([&](ScriptedReceiver& rx, const Event& e) {
      const bool fileInformation = e.kind == Event::Kind::kSubpacket && e.frameEnd == kZcrcw &&
                                   run.rx.headers(kZdata).empty();
      if (!asked &&
          (inData ? e.kind == Event::Kind::kHeader && e.type == kZeof : fileInformation)) {
        asked = true;
        rx.hexHeader(kZrpos, 5000);
        return;
      }
      wellBehaved(rx, e, {});
    });
    run.dir.write("a.bin", zmodem_test::randomBytes(3000, 4));
    EXPECT_EQ(run.send(run.path("a.bin")), 0) << inData;
    const auto zdata = run.rx.headers(kZdata);
    ASSERT_FALSE(zdata.empty());
    EXPECT_EQ(zdata.back().position(), 3000u) << inData;
    for (const Event& eof : run.rx.headers(kZeof)) EXPECT_EQ(eof.position(), 3000u) << inData;
  }
}

TEST(SendStateMachine, MaskErrorsEndTheRunWithTheirStatus) {
  struct Case {
    const char* mask;
    std::uint16_t status;
  };
  for (const Case c : {Case{"", kEmptyMask}, Case{"*.none", kNoFileSent},
                       Case{"nosuchdir/*.txt", kPathNotFound}}) {
    SendRun run(receiver());
    const std::string mask = *c.mask ? run.path(c.mask) : "";
    EXPECT_EQ(run.send(mask), c.status) << c.mask;
    EXPECT_EQ(run.rx.headers(kZfin).size(), 1u) << c.mask;
  }
}

TEST(SendStateMachine, OutputBufferBelow2078RefusesToCreateASender) {
  // One byte below 2078, the size that the reposition tests above run with.
  zmodem_test::MemoryPort port(2077);
  EXPECT_EQ(createZmodemSender(port.port()), nullptr);
  // The null result carries no reason; that is left in serial::portError.
  EXPECT_EQ(serial::portError, kOutputBufferTooSmall);
}

}  // namespace
