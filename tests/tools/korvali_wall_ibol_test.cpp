// korvali-wall ibol export and import on a wall directory and a message
// area, with messages laid out by hand as other boards write them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/wall_board.h"
#include "ibol_message.h"
#include "support/process.h"

namespace {

using ibol_test::HandMessage;
using ibol_test::handMessageBytes;
using ibol_test::handPostBody;
using wall_test::Liner;
using wall_test::WallBoard;

// The arguments are taken by value because --dir is put in front of them; a run gets at most 20
// seconds.
test_support::ProgramResult wallTool(const WallBoard& board, std::vector<std::string> args) {
  args.insert(args.begin(), "--dir=" + board.dir.path().string());
  return test_support::runProgram(test_support::builtProgram("tools/korvali-wall/korvali-wall"),
                                  args, {}, {}, {}, test_support::Milliseconds(20000));
}

// Each test starts from a fresh board with two liners of its own callers, a tally, a valid
// IBOL.CFG, a twit list and an area that holds no post yet. Tests add messages with deliver, run
// the tool and read back the wall or the area.
class IbolWall : public testing::Test {
 protected:
  void SetUp() override {
    board.writeControl("");
    // Names shorter than six characters are stored padded with spaces to six; the export test
    // expects them without the padding.
    board.writeWall({{"Carol ", "|09hello from home", 2}, {"Anonymous", "who am i", 0}});
    board.writeTallies({{"Carol", 2}, {"Dave", 1}});
    std::filesystem::create_directory(area());
    board.dir.write("IBOL.CFG",
                    "Area=area\r\nBoard=Home Board\r\nAddress=21:1/100\r\nTwits=twits.txt\r\n");
    board.dir.write("twits.txt", "Spammer\nNoisy BBS\n");
    // 1.msg is not a message here: export must leave it alone and number its first post 2, and
    // import must not count it as skipped.
    board.dir.write("area/1.msg", "highwater");
  }
  std::filesystem::path area() const { return board.dir / "area"; }
  void deliver(const std::string& name, const std::string& bytes) const {
    board.dir.write("area/" + name, bytes);
  }
  // The address goes only into the body's MSGID and Origin lines. The header's origin words keep
  // the defaults of HandMessage, whatever address is passed.
  static std::string post(std::string author, std::string source, std::string liner,
                          std::string address = "21:3/5") {
    HandMessage m;
    m.from = author;
    m.body = handPostBody(author, source, liner, address);
    return handMessageBytes(m);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(area()))
      names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted, as text: 10.msg would come before
    // 2.msg.
    std::sort(names.begin(), names.end());
    return names;
  }
  WallBoard board;
};

TEST_F(IbolWall, ExportPostsEachLocalLinerOnce) {
  const auto first = wallTool(board, {"ibol", "export"});
  ASSERT_EQ(first.status.code, 0) << first.err;
  EXPECT_EQ(first.out.substr(0, 18), "exported 2 liners ");
  EXPECT_EQ(messages(), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
  EXPECT_EQ(board.dir.read("area/1.msg"), "highwater");

  const std::string msg = board.dir.read("area/2.msg");
  ASSERT_GT(msg.size(), 190u);
  // The explicit length keeps the NUL in the expected string, which shows that the field ends
  // right after the name.
  EXPECT_EQ(msg.substr(0, 6), std::string("Carol\0", 6));
  EXPECT_EQ(msg.substr(36, 10), std::string("IBBS1LINE\0", 10));
  EXPECT_EQ(msg.substr(72, 18), std::string("InterBBS Oneliner\0", 18));
  // The four text fields take 36 + 36 + 72 + 20 = 164 bytes, so word k starts at 164 + 2k, low
  // byte first. Thirteen words end at 190, where the body begins.
  EXPECT_EQ(msg[164 + 2 * 7], 21);                               // origZone
  EXPECT_EQ(static_cast<unsigned char>(msg[164 + 2 * 2]), 100);  // origNode
  // This is the high byte of the attribute word, so the 0x01 stands for 0x0100.
  EXPECT_EQ(msg[164 + 2 * 11 + 1], 0x01);                        // Local
  const std::string body = msg.substr(190);
  EXPECT_EQ(body.find("\x01MSGID: 21:1/100 "), 0u) << body;
  EXPECT_NE(body.find("\rAuthor: Carol\rSource: Home Board\rOneliner: |09hello from home\r"),
            std::string::npos);
  EXPECT_NE(body.find("\r * Origin: Home Board (21:1/100)\r"), std::string::npos);
  EXPECT_EQ(body.back(), '\0');
  EXPECT_NE(board.dir.read("area/3.msg").find("Author: Anonymous\r"), std::string::npos);

  // Nothing new: nothing out. A caller's new liner: that one alone.
  EXPECT_EQ(wallTool(board, {"ibol", "export"}).out.substr(0, 17), "exported 0 liners");
  auto wall = board.wall();
  wall.push_back({"Erin  ", "new\none", 1});  // the door's input takes LF
  // Once the line feed is turned into a space this liner has no text left, so it is not posted:
  // the run counts one liner and there is no 5.msg.
  wall.push_back({"Erin  ", "\n", 2});
  board.writeWall({wall.begin(), wall.end()});
  EXPECT_EQ(wallTool(board, {"ibol", "export"}).out.substr(0, 17), "exported 1 liner ");
  EXPECT_NE(board.dir.read("area/4.msg").find("Oneliner: new one\r--- "), std::string::npos);
  EXPECT_FALSE(board.dir.exists("area/5.msg"));
}

TEST_F(IbolWall, ARunWaitsForTheOneBeforeIt) {
  deliver("2.msg", post("Zed", "Far Board", "after the wait"));
  // Close-on-exec matters here: a descriptor inherited by the child would keep the lock held after
  // the close below, and the run would never get it.
  const int lock = ::open((board.dir / "IBOL.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  test_support::SpawnOptions options;
  options.args = {"--dir=" + board.dir.path().string(), "ibol", "import"};
  test_support::ChildProcess run(test_support::builtProgram("tools/korvali-wall/korvali-wall"),
                                 options);
  ::usleep(300'000);
  // The message is already in the area, so only the lock can explain a run that is still going and
  // a wall that still has two liners.
  EXPECT_FALSE(run.poll());
  EXPECT_EQ(board.wall().size(), 2u);
  ::close(lock);
  EXPECT_EQ(run.wait(test_support::Milliseconds(10000)).code, 0);
  EXPECT_EQ(board.wall().back().liner, "after the wait");
}

TEST_F(IbolWall, ImportTakesOtherBoardsLinersAndModerates) {
  const std::string before = board.tallyFileBytesOnDisk();
  // The colour code |12 survives the import, while the |UN code and the escape sequence are
  // removed. The text then equals that of 5.msg, which is why that one counts as already imported.
  deliver("2.msg", post("Zed", "Far Board", "|12hand |UNmade\x1b[5m liner"));
  deliver("3.msg", post("Spammer", "Far Board", "buy now"));         // twit by name
  deliver("4.msg", post("Quiet", "noisy bbs", "hello"));             // twit by board
  deliver("5.msg", post("Zed", "Far Board", "|12hand made liner"));  // the same again
  HandMessage bad;
  bad.body = "Author: X\rOneliner: no source\r";
  deliver("6.msg", handMessageBytes(bad));
  deliver("7.msg", std::string(100, 'x'));    // truncated
  deliver("8.msg", std::string(70000, 'y'));  // huge
  // A post with this board's own name and address, as the network may bring it back. It must not
  // reach the wall, and it is in none of the counts below.
  deliver("9.msg", post("Carol", "Home Board", "my own, back again", "21:1/100"));
  HandMessage other;
  other.to = "All";
  other.body = "Not for the wall\r";
  deliver("10.msg", handMessageBytes(other));
  deliver("11.msg", post("Yolanda Longname-Of-Thirty-Chr", "Far Board", std::string(70, 'w')));
  // Junk a sysop's area may hold.
  board.dir.write("area/readme.txt", "not a message");
  board.dir.write("area/12.msg.bak", post("Bak", "Far Board", "never"));
  // A directory with a message's name must be reported as skipped and must not end the run.
  std::filesystem::create_directory(area() / "13.msg");
  board.dir.write("area/14.MSG", post("Upper", "Far Board", "not the tosser's name"));

  const auto r = wallTool(board, {"ibol", "import"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  EXPECT_NE(r.out.find("6.msg: skipped, no Source line\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("7.msg: skipped, shorter than a message header (100 bytes)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("8.msg: skipped, larger than 64 KiB\n"), std::string::npos);
  EXPECT_NE(r.out.find("13.msg: skipped, "), std::string::npos);
  // The five posts are 2, 3, 4, 5 and 11: two imported, two from twits, one repeated. The four
  // skipped are 6, 7, 8 and 13. The message to All and the files whose names do not fit are not
  // counted.
  EXPECT_NE(r.out.find("imported 2 liners of 5 posts from other boards; 2 twits' posts left out; "
                       "1 already imported; 4 messages skipped\n"),
            std::string::npos)
      << r.out;

  const std::vector<Liner> wall = board.wall();
  ASSERT_EQ(wall.size(), 4u);
  EXPECT_EQ(wall[2], (Liner{"Zed   ", "|12hand made liner", 0}));
  EXPECT_EQ(wall[3].name, "Yolanda Longname-Of-Thirty-Chr");
  // The name takes 30 characters, so 67 - 30 = 37 of the 70 letters remain.
  EXPECT_EQ(wall[3].liner, std::string(37, 'w'));   // 67 less the name
  EXPECT_EQ(board.tallyFileBytesOnDisk(), before);  // the tally is this board's callers'

  const auto list = wallTool(board, {"list"});
  EXPECT_NE(list.out.find("hand made liner"), std::string::npos);
  // The time comes from the message header: "02 Jan 27  20:41:07" is read as 2027 and shown
  // without its seconds.
  EXPECT_NE(list.out.find("  0  from Far Board, 2027-01-02 20:41\n"), std::string::npos)
      << list.out;
  // A liner typed on this board shows no origin. Its text holds the word "from" itself, so the
  // search includes the padding and the count that follow it.
  EXPECT_EQ(list.out.find("hello from home" + std::string(45, ' ') + "  2  from"),
            std::string::npos);
  EXPECT_NE(wallTool(board, {"export", "--json"}).out.find("\"source\": \"Far Board, 2027-01-02"),
            std::string::npos);
  EXPECT_NE(wallTool(board, {"show", "--plain"}).out.find("  < Far Board, 2027-01-02 20:41\n"),
            std::string::npos);

  // Read once: a second import finds nothing new; an export sends only the
  // two liners of this board's callers, never the foreign ones.
  EXPECT_EQ(wallTool(board, {"ibol", "import"}).out,
            "imported 0 liners of 0 posts from other boards\n");
  EXPECT_EQ(wallTool(board, {"ibol", "export"}).out.substr(0, 18), "exported 2 liners ");
}

TEST_F(IbolWall, ImportOntoAFullWallKeepsTheElevenNewest) {
  std::vector<Liner> full;
  for (int i = 0; i < 11; ++i) full.push_back({"Carol ", "local " + std::to_string(i), i + 1});
  board.writeWall(full);
  for (int i = 0; i < 3; ++i)
    deliver(std::to_string(i + 2) + ".msg", post("Zed", "Far Board", "far " + std::to_string(i)));
  ASSERT_EQ(wallTool(board, {"ibol", "import"}).status.code, 0);
  const std::vector<Liner> wall = board.wall();
  ASSERT_EQ(wall.size(), 11u);
  // Eleven local liners and three new ones make fourteen, so the oldest three, local 0 to 2, drop
  // off the top and the imports stand last in message order.
  EXPECT_EQ(wall[0].liner, "local 3");
  EXPECT_EQ(wall[10].liner, "far 2");
}

TEST_F(IbolWall, BadSetupIsSaidAndTheWallIsUntouched) {
  deliver("2.msg", post("Zed", "Far Board", "x"));
  const std::string wallBefore = board.wallBytes();
  const struct {
    std::string config;
    std::string message;
  } cases[] = {
      {"Area=area\nBoard=B\nAddress=21:1\n",
       "IBOL.CFG: line 3: Address= '21:1' is not zone:net/node[.point]; the wall is unchanged"},
      {"Area=nowhere\nBoard=B\nAddress=21:1/1\n", "is not a directory; the wall is unchanged"},
      {"Area=area\nBoard=B\nAddress=21:1/1\nTwits=none.txt\n", "no twit list"},
      {"", "IBOL.CFG: no Area= line"},
  };
  // Both commands must refuse each setup with exit code 1, so a bad file stops an export as well
  // as an import.
  for (const auto& c : cases) {
    board.dir.write("IBOL.CFG", c.config);
    for (const char* command : {"import", "export"}) {
      const auto r = wallTool(board, {"ibol", command});
      EXPECT_EQ(r.status.code, 1) << c.config;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
  std::filesystem::remove(board.dir / "IBOL.CFG");
  EXPECT_NE(wallTool(board, {"ibol", "import"}).err.find("no IBOL.CFG"), std::string::npos);
  // An unknown ibol command and an option that does not belong to list are usage errors, which
  // exit with 2 rather than 1.
  EXPECT_EQ(wallTool(board, {"ibol", "sync"}).status.code, 2);
  EXPECT_EQ(wallTool(board, {"list", "--config=x"}).status.code, 2);
  EXPECT_EQ(board.wallBytes(), wallBefore);
  // The delivered message is still there and no export has added a 3.msg.
  EXPECT_EQ(messages(), (std::vector<std::string>{"1.msg", "2.msg"}));
}

}  // namespace
