// The wall's web page in a real browser: Debian's chromium, headless, as a
// visitor's browser opens the file. The page loads nothing and runs
// nothing, the hostile liners are text, the colours are the wall's, and
// nothing runs off the side of a phone's screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/wall_board.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::runProgram;

// KORVALI_CHROMIUM names the browser; otherwise chromium on PATH.
fs::path findChromium() {
  // A variable that is set but empty counts as not set, and the search goes on along PATH.
  if (const char* set = std::getenv("KORVALI_CHROMIUM"); set != nullptr && *set != '\0') {
    return set;
  }
  const char* path = std::getenv("PATH");
  // The default stands in only for a PATH that is not set; an empty one leaves nothing to search.
  // The view points into the environment's own memory and copies nothing.
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    // Without a colon the position is npos, and substr then takes the whole of what is left as the
    // last entry.
    const std::size_t colon = dirs.find(':');
    const fs::path candidate = fs::path(dirs.substr(0, colon)) / "chromium";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    // The entry and its colon are cut off the front: "/a:/b" leaves "/b", and that leaves an empty
    // view, which ends the loop.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  return {};
}

// The browser is looked up once, at construction. A caller must see found() true before run(),
// which would otherwise start a program with an empty path.
class Browser {
 public:
  Browser() : chromium_(findChromium()) {}
  bool found() const { return !chromium_.empty(); }

  // One headless run on a page, a fresh profile each time; extra is
  // --dump-dom or --screenshot=FILE.
  test_support::ProgramResult run(const fs::path& page, int width, int height,
                                  const std::string& extra) const {
    // The profile directory belongs to this call and goes away with it, so no cache or setting
    // passes from one page to the next.
    test_support::TempDir profile;
    std::vector<std::string> args{
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--user-data-dir=" + profile.path().string(),
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        extra,
        "file://" + page.string()};
    // The sandbox refuses root; nobody else goes without it.
    if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    return runProgram(chromium_, args, {}, {}, {}, test_support::Milliseconds(60000));
  }

 private:
  fs::path chromium_;
};

// A headless window is never narrower than 500 pixels, so the page is
// shown as a phone would show it inside a frame of the width wanted, at
// the window's left edge. The page goes in whole as the frame's document
// (its own script ban still holds there); the probe runs in the wrapper and
// reads what the layout and the styles came to, as "key=value" lines.
constexpr std::string_view kProbe = R"(<script>
window.addEventListener('load', () => {
  const frame = document.querySelector('iframe');
  const doc = frame.contentDocument;
  const out = [];
  out.push('width=' + doc.documentElement.scrollWidth,
           'viewport=' + frame.contentWindow.innerWidth);
  const foreign = doc.querySelectorAll(
      'script, img, iframe, object, embed, link, form, [src], [href], [style]');
  out.push('foreign=' + foreign.length);
  out.push('fetched=' + frame.contentWindow.performance.getEntriesByType('resource').length);
  const text = doc.body.innerText;
  // Written with \x3c so that the probe's own markup holds no tag.
  out.push('hostile1=' + text.includes('\x3cscript>alert(1)\x3c/script>'));
  out.push('hostile2=' + text.includes('">\x3cimg src=x onerror=alert(2)>'));
  for (const span of doc.querySelectorAll('.liner span, .fanatic span')) {
    out.push('colour ' + frame.contentWindow.getComputedStyle(span).color + ' ' +
             span.textContent.trim());
  }
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = '\n' + out.join('\n') + '\n';
  document.body.append(pre);
});
</script>)";

// Builds the wrapper with the page inside the srcdoc attribute. The attribute is in double quotes,
// so only & and the quote itself need escaping, and the browser turns them back before it parses
// the page: "&lt;" travels as "&amp;lt;" and arrives as "&lt;". The probe goes in as it is, being
// the wrapper's own markup; an empty one gives the bare frame for the pictures.
std::string framed(std::string_view page, int width, int height, std::string_view probe) {
  std::string source;
  // Going character by character means that the & of a reference just written is never escaped a
  // second time.
  for (char c : page) {
    if (c == '&') {
      source += "&amp;";
    } else if (c == '"') {
      source += "&quot;";
    } else {
      source += c;
    }
  }
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>"
         "<body style=\"margin:0;background:#000\"><iframe style=\"border:0;display:block;width:" +
         std::to_string(width) + "px;height:" + std::to_string(height) + "px\" srcdoc=\"" + source +
         "\"></iframe>" + std::string(probe) + "</body></html>\n";
}

std::string unescape(std::string text) {
  // &amp; has to be last. If it came first, "&amp;lt;" would turn into "&lt;" and then into "<",
  // one level too far.
  const std::vector<std::pair<std::string, std::string>> refs{
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [ref, c] : refs) {
    // The search goes on after the character just put in, so "&amp;amp;" becomes "&amp;" and stops
    // there.
    for (std::size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at + 1)) {
      text.replace(at, ref.size(), c);
    }
  }
  return text;
}

// Colours are kept as a list because many spans report one and the same colour may come up again,
// while each other key is reported once.
struct Probe {
  std::map<std::string, std::string> values;
  std::vector<std::string> colours;  // "rgb(...) text"
};

// Takes the probe's lines out of the dumped page. The marker matches only the element itself: the
// script sets the id from code and does not contain this tag as text.
Probe readProbe(const std::string& dom) {
  Probe probe;
  const std::size_t start = dom.find("<pre id=\"probe\">");
  const std::size_t end = dom.find("</pre>", start);
  // With no probe in the dump the result is empty, and the caller notices that the width is
  // missing.
  if (start == std::string::npos || end == std::string::npos) return probe;
  // The references are undone only after the cut, so a "</pre>" in a liner, still escaped at that
  // point, cannot end the block early. The opening tag stays in as a line of its own and becomes
  // an entry that nobody asks for.
  const std::string body = unescape(dom.substr(start, end - start));
  std::size_t at = 0;
  while (at < body.size()) {
    // A last line without a line end gives npos: substr then takes the rest, and at moves to the
    // end, which stops the loop.
    const std::size_t nl = body.find('\n', at);
    const std::string line = body.substr(at, nl - at);
    at = nl == std::string::npos ? body.size() : nl + 1;
    // Colour lines must be picked out first, because the text after the colour can hold an equals
    // sign itself, as the liner with "src=x" does.
    if (line.rfind("colour ", 0) == 0) {
      probe.colours.push_back(line.substr(7));
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
      // The split is at the first equals sign: "width=360" gives the key width and the value 360.
      probe.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return probe;
}

// An entry reads "rgb(255, 85, 85) Red". The colour has to stand at its start and the text may be
// anywhere behind it, so a span that holds more than the word still counts.
bool hasColour(const Probe& probe, std::string_view colour, std::string_view text) {
  for (const std::string& c : probe.colours) {
    if (c.rfind(colour, 0) == 0 && c.find(text) != std::string::npos) return true;
  }
  return false;
}

// The width of a PNG, from its header.
std::uint32_t pngWidth(const std::string& png) {
  // The width ends at byte 20 and the height at byte 24, so 24 bytes is the least a header can
  // have. The 0 for anything else, an empty file included, equals no width asked for below.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return 0;
  std::uint32_t width = 0;
  // The four bytes come highest first: 0, 0, 1, 104 gives 1 * 256 + 104 = 360. Without the cast a
  // byte from 128 up could be negative as a char and would spoil the bits above it.
  for (std::size_t i = 16; i < 20; ++i) width = width << 8 | static_cast<std::uint8_t>(png[i]);
  return width;
}

TEST(WallPageBrowser, ThePageShowsTheWallAndRunsNothing) {
  const Browser browser;
  // A missing browser is a failure, not a skip, so the page cannot go unchecked unnoticed.
  ASSERT_TRUE(browser.found()) << "no chromium on PATH (scripts/install-deps.sh --tests)";

  wall_test::WallBoard board;
  board.writeControl("Bracketl=[\r\nBracketr=]\r\nColor1=11\r\nColor2=08\r\nColor3=03\r\n");
  // Each liner has its task: colour codes, a script element, a quote that tries to break out of an
  // attribute, the full 60 characters for the narrow screen, and bytes of code page 437, where
  // 0x82 is an accented e and 0xb0 a light shade.
  board.writeWall({{"Jane  ", "|12Red|07 and |14yellow", 3},
                   {"Mallory", "<script>alert(1)</script>", 1},
                   {"Eve   ", "\"><img src=x onerror=alert(2)>", 2},
                   {"Wide  ", std::string(60, 'W'), 4},
                   {"Anonymous", "caf\x82 \xb0\xb1\xb2\xdb", 0}});
  // Wide has the highest count, 4, and so is the name expected as the most fanatic.
  board.writeTallies({{"Jane", 3}, {"Mallory", 1}, {"Eve", 2}, {"Wide", 4}});
  const fs::path page = board.dir / "wall.html";
  const auto exported = runProgram(
      test_support::builtProgram("tools/korvali-wall/korvali-wall"),
      {"--dir=" + board.dir.path().string(), "export", "--html=" + page.string(), "--tally"});
  ASSERT_EQ(exported.status.code, 0) << exported.err;

  // The page as it is: the browser builds no element from a liner.
  const auto dom = browser.run(page, 1024, 800, "--dump-dom");
  ASSERT_EQ(dom.status.code, 0) << dom.err;
  // The page has no script or image of its own, so either tag in the browser's tree could only
  // have come from a liner.
  EXPECT_EQ(dom.out.find("<script"), std::string::npos);
  EXPECT_EQ(dom.out.find("<img"), std::string::npos);
  EXPECT_NE(dom.out.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << dom.out;

  const std::string html = board.dir.read("wall.html");
  for (const int width : {1024, 360}) {
    SCOPED_TRACE(width);
    board.dir.write("probed.html", framed(html, width, 800, kProbe));
    // The window stays at 1024 for both widths; only the frame inside it changes.
    const auto run = browser.run(board.dir / "probed.html", 1024, 800, "--dump-dom");
    ASSERT_EQ(run.status.code, 0) << run.err;
    const Probe probe = readProbe(run.out);
    // Without a probe the at() calls below would throw; stopping here prints the dump instead.
    ASSERT_EQ(probe.values.count("width"), 1u) << run.out;
    // This shows that the frame really has the width asked for, without which the next check would
    // prove nothing.
    EXPECT_EQ(probe.values.at("viewport"), std::to_string(width));
    // scrollWidth grows past the frame when something sticks out. The liner of 60 wide letters is
    // the one that puts this to the test at 360.
    EXPECT_LE(std::stoi(probe.values.at("width")), width) << "the page runs off the side";
    EXPECT_EQ(probe.values.at("foreign"), "0");
    EXPECT_EQ(probe.values.at("fetched"), "0");
    EXPECT_EQ(probe.values.at("hostile1"), "true");
    EXPECT_EQ(probe.values.at("hostile2"), "true");
    EXPECT_TRUE(hasColour(probe, "rgb(255, 85, 85)", "Red"));               // |12
    EXPECT_TRUE(hasColour(probe, "rgb(255, 255, 85)", "yellow"));           // |14
    EXPECT_TRUE(hasColour(probe, "rgb(85, 255, 255)", "Mallory"));          // Color1=11
    EXPECT_TRUE(hasColour(probe, "rgb(85, 255, 255)", "Wide"));             // the most fanatic
    EXPECT_TRUE(hasColour(probe, "rgb(0, 170, 170)", "\xc2\xb7\xc2\xb7"));  // Color3's dots
    // The code page bytes have become UTF-8: 0x82 is now c3 a9, and 0xb0 is e2 96 91.
    EXPECT_TRUE(hasColour(probe, "rgb(85, 255, 255)", "caf\xc3\xa9 \xe2\x96\x91"));
  }

  // The two pictures a visitor would see.
  for (const int width : {1024, 360}) {
    const fs::path shot = board.dir / ("wall-" + std::to_string(width) + ".png");
    const std::string name = "shot-" + std::to_string(width) + ".html";
    board.dir.write(name, framed(html, width, 900, ""));
    const auto run = browser.run(board.dir / name, width, 900, "--screenshot=" + shot.string());
    ASSERT_EQ(run.status.code, 0) << run.err;
    // The picture is as wide as was asked, also at 360, where the frame fills it from the left
    // edge.
    EXPECT_EQ(pngWidth(board.dir.read(shot.filename().string())),
              static_cast<std::uint32_t>(width));
  }
}

}  // namespace

namespace {

test_support::ProgramResult wallTool(const wall_test::WallBoard& board,
                                     std::vector<std::string> args) {
  args.insert(args.begin(), "--dir=" + board.dir.path().string());
  return runProgram(test_support::builtProgram("tools/korvali-wall/korvali-wall"), args);
}

TEST(WallPageExport, TheFileIsReplacedWholeOrLeftAsItWas) {
  wall_test::WallBoard board;
  // An empty control file is enough for the tool to take the directory as a wall.
  board.writeControl("");
  board.writeWall({{"Jane  ", "first", 1}});
  // The old page gives the export something to replace; its text must be gone afterwards.
  board.dir.write("wall.html", "old page");
  // A relative file is where the sysop stands, not in --dir.
  const auto r = runProgram(test_support::builtProgram("tools/korvali-wall/korvali-wall"),
                            {"--dir=" + board.dir.path().string(), "export", "--html=wall.html"},
                            {}, board.dir.path());
  ASSERT_EQ(r.status.code, 0) << r.err;
  const std::string page = board.dir.read("wall.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("first"), std::string::npos);
  EXPECT_EQ(page.find("Top wall writers"), std::string::npos);  // only with --tally
  // Nothing left beside it.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(board.dir.path())) {
    // Only names that start with a dot and then the page's name are counted, so wall.html itself
    // is not.
    files += entry.path().filename().string().rfind(".wall.html", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(files, 0u);

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // The first case fails while writing and ends with 1; the others are wrong command lines and end
  // with 2. "--html=" with nothing after it is refused and not taken for a bare --html, which
  // prints the page.
  const std::vector<Case> cases{
      {{"export", "--html=" + (board.dir / "no/such/dir/wall.html").string()},
       1,
       "cannot create a file in"},
      {{"export", "--html", "--json"}, 2, "--html goes with neither --json nor --csv"},
      {{"export", "--html="}, 2, "--html= needs a file name"},
      {{"list", "--html"}, 2, "does not go with list"},
  };
  for (const Case& c : cases) {
    const auto failed = wallTool(board, c.args);
    EXPECT_EQ(failed.status.code, c.code) << c.args.back() << ": " << failed.err;
    EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
  }
  // The page of the good export must have outlived every failed one.
  EXPECT_EQ(board.dir.read("wall.html"), page);

  // An empty wall is still a page, with nobody fanatic yet.
  board.writeWall({});
  // Without a file name the page goes to standard output, so wall.html is not touched here.
  const auto empty = wallTool(board, {"export", "--html"});
  ASSERT_EQ(empty.status.code, 0) << empty.err;
  EXPECT_NE(empty.out.find("NoBody"), std::string::npos);
}

// The JSON exports checked against their documented schemas by a real
// validator (python3-jsonschema).
TEST(WallJsonExport, ExportsFollowTheirSchemas) {
  wall_test::WallBoard board;
  board.writeControl("");
  // These rows press on the edges of the schema: quotes and a byte outside ASCII, a liner of 60, a
  // name of 30, an empty liner and a count below zero.
  board.writeWall({{"Jane  ", "|12hi \"there\" \xb0", 3},
                   {"Anonymous", std::string(60, 'x'), 0},
                   {std::string(30, 'N'), "", -2}});
  board.writeTallies({{"Jane", 3}, {std::string(30, 'N'), 32767}});
  const fs::path schemas = fs::path(KORVALI_SOURCE_DIR) / "docs" / "schema";
  // The schema is itself checked first, so a mistake in it is not taken for a fault in the export.
  // The schema's path is the first argument and the document comes on standard input. Either check
  // raises an exception on failure, which makes Python end with a code other than 0.
  const std::string check =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "jsonschema.validate(json.load(sys.stdin), schema,"
      " cls=jsonschema.Draft202012Validator)\n";
  // With --tally the JSON export has a schema of its own, so each command line is paired with its
  // file.
  for (const auto& [args, schema] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"export", "--json"}, "wall-export.schema.json"},
           {{"export", "--json", "--tally"}, "tally-export.schema.json"}}) {
    const auto exported = wallTool(board, args);
    ASSERT_EQ(exported.status.code, 0) << exported.err;
    const auto valid = runProgram("/usr/bin/python3", {"-c", check, (schemas / schema).string()},
                                  {}, {}, exported.out);
    EXPECT_EQ(valid.status.code, 0) << schema << ": " << valid.err << exported.out;
  }
  // And the validator does refuse what the schema forbids.
  const auto refused =
      runProgram("/usr/bin/python3", {"-c", check, (schemas / "wall-export.schema.json").string()},
                 {}, {}, R"([{"name": "x", "liner": "y", "times": 40000}])");
  // The count of 40000 is above the 32767 that a 16-bit field can hold. Without this check a
  // validator that accepted anything would pass the loop above.
  EXPECT_NE(refused.status.code, 0);
}

}  // namespace
