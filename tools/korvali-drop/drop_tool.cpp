/*
 * Carries a caller's settings from options to the two files a door reads, and from such files back
 * to readable text. Records are filled from CallerOptions, and their raw images are written and
 * read whole, without interpretation; the describing functions then print the fields through the
 * records' own accessors. Text inside a record is CP437, so it is converted from UTF-8 on the way
 * in and back to UTF-8 when shown. The file functions report trouble as text, an empty string
 * meaning success, and leave printing and exit codes to the caller.
 */
#include "drop_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "door/screen/sgr_builder.h"
#include "platform/console/cp437.h"

namespace korvali_drop {
namespace {

using door::session::BbsConfig;
using door::session::DropRecord;

// Control bytes are spelled out so that they do not act on the terminal: the ESC that opens a
// stored colour sequence shows as \x1b.
std::string shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      // Room for the backslash, the x, two hex digits and the closing NUL.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else if (byte < 0x80) {
      out += c;
    } else {
      platform::console::appendCp437AsUtf8(out, byte);
    }
  }
  return out;
}

class Lines {
 public:
  // The value goes to a stream as it is, where a std::uint8_t would print as a character; callers
  // therefore widen such fields with int{}.
  template <typename T>
  Lines& field(std::string_view name, const T& value) {
    // Values line up at column 18 of the name field: "comPort" has 7 letters and gets 11 blanks. A
    // name of 18 letters or more still gets one.
    out_ << "  " << name << std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') << value
         << '\n';
    return *this;
  }
  Lines& text(std::string_view name, std::string_view value) {
    std::string quoted(1, '"');
    quoted += shown(value);
    quoted += '"';
    return field(name, quoted);
  }
  Lines& flag(std::string_view name, bool on) { return field(name, on ? "yes" : "no"); }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

std::string hex(std::uint16_t value) {
  char text[8];
  // At least three digits, so 0 shows as 0x000; the longest result, 0xffff, takes 7 bytes with its
  // NUL.
  std::snprintf(text, sizeof text, "0x%03x", value);
  return text;
}

std::filesystem::path nodeFile(const std::filesystem::path& dir, std::string_view stem, char node) {
  // The node digit completes the extension: "PCEDOOR.DA" and '0' give PCEDOOR.DA0.
  std::string name(stem);
  name += node;
  return dir / name;
}

// One UTF-8 sequence at text[i]; nothing when it is malformed.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& i) {
  // i moves past each byte as it is read, so after a success it stands on the next sequence.
  const auto lead = static_cast<std::uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t value = 0;
  // The lead byte's high bits tell how many bytes follow, and its low bits begin the value. A
  // continuation byte in this place matches no case and is refused.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return std::nullopt;
    const auto next = static_cast<std::uint8_t>(text[i++]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 0x29 gives 0xE9, the
    // code point of "é".
    value = value << 6 | (next & 0x3F);
  }
  return value;
}

}  // namespace

DropRecord makeDropRecord(const CallerOptions& o) {
  // Fields that are not set below keep what a new record holds.
  DropRecord drop;
  drop.setUserName(o.userName);
  drop.setUserSecondName(o.userSecondName);
  drop.setUserComment(o.userComment);
  drop.setMinutesLeft(o.minutesLeft);
  drop.setAnsiFlag(o.ansi);
  drop.setLocalFlag(o.local);
  drop.setComPort(o.comPort);
  drop.setScreenLines(o.screenLines);
  drop.setAccessLevel(o.accessLevel);
  return drop;
}

BbsConfig makeBbsConfig(const CallerOptions& o) {
  BbsConfig config;
  const auto sequence = [&](std::size_t i) {
    // A list with fewer than six colours is filled up with attribute 7. The position in the list
    // decides the field, in the order of the setter calls below.
    const std::uint8_t attribute = i < o.colours.size() ? o.colours[i] : 7;
    return (door::screen::buildSgr(attribute) + "m").str();
  };
  config.setThemeColour1(sequence(0));
  config.setThemeColour2(sequence(1));
  config.setThemeColour3(sequence(2));
  config.setThemeColour4(sequence(3));
  config.setChatSysopColour(sequence(4));
  config.setChatUserColour(sequence(5));
  config.setPortIrq(o.portIrq);
  config.setPortBase(o.portBase);
  return config;
}

std::filesystem::path dropPath(const std::filesystem::path& dir, char node) {
  return nodeFile(dir, "PCEDOOR.DA", node);
}

std::filesystem::path configPath(const std::filesystem::path& dir, char node) {
  return nodeFile(dir, "EXPRESS.CF", node);
}

std::string writeImage(const std::filesystem::path& path, const std::uint8_t* bytes,
                       std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  // Closing here flushes the buffered bytes while the result can still be tested; left to the
  // destructor, a full disk would go unnoticed. The one test after it covers open, write and
  // close.
  if (out) out.close();
  if (!out) return path.string() + ": " + std::strerror(errno);
  return {};
}

ImageRead readImage(const std::filesystem::path& path, std::size_t maxBytes) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {.problem = error.message()};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {.problem = std::strerror(errno)};
  // At most maxBytes are read, yet the full size is kept: with a limit of 100, a 250-byte file
  // gives 100 bytes and fileSize 250. The minimum is taken in the wide type, before the cast.
  ImageRead read{
      std::vector<std::uint8_t>(static_cast<std::size_t>(std::min<std::uintmax_t>(size, maxBytes))),
      size, {}};
  in.read(reinterpret_cast<char*>(read.bytes.data()),
          static_cast<std::streamsize>(read.bytes.size()));
  // The buffer was sized from the earlier file_size, so a short read means a read error or a file
  // cut in between; bad() tells the two apart.
  if (in.gcount() != static_cast<std::streamsize>(read.bytes.size()))
    return {.problem = in.bad() ? std::strerror(errno) : "it shrank while being read"};
  return read;
}

std::string describeDrop(const DropRecord& d) {
  Lines l;
  l.text("userName", d.userName())
      .text("userSecondName", d.userSecondName())
      .text("userComment", d.userComment())
      .text("lastTime", d.lastTime())
      .text("lastDate", d.lastDate())
      .text("firstDate", d.firstDate())
      .text("birthDate", d.birthDate())
      .field("minutesLeft", d.minutesLeft())
      .flag("ansiFlag", d.ansiFlag())
      .flag("localFlag", d.localFlag())
      .field("comPort", int{d.comPort()})
      .field("baudRate", d.baudRate())
      .field("lockRate", d.lockRate())
      .field("screenLines", d.screenLines())
      .field("accessLevel", d.accessLevel())
      .field("conferenceFlags", d.conferenceFlags())
      .flag("vipUser", d.vipUser())
      .flag("killUser", d.killUser())
      .flag("chatRequest", d.chatRequest())
      .field("callCount", d.callCount())
      .field("postedCount", d.postedCount())
      .field("receivedCount", d.receivedCount())
      .field("uploadCount", d.uploadCount())
      .field("downloadCount", d.downloadCount())
      .field("uploadBytes", d.uploadBytes())
      .field("downloadBytes", d.downloadBytes())
      .field("uploadWeek", d.uploadWeek())
      .field("downloadWeek", d.downloadWeek())
      .field("uploadMonth", d.uploadMonth())
      .field("downloadMonth", d.downloadMonth())
      .field("topUploadCps", d.topUploadCps())
      .field("topDownloadCps", d.topDownloadCps())
      .field("byteCredit", d.byteCredit())
      .field("fileCredit", d.fileCredit());
  return l.str();
}

std::string describeConfig(const BbsConfig& c) {
  Lines l;
  l.text("screensDir", c.screensDir())
      .text("themeColour1", c.themeColour1())
      .text("themeColour2", c.themeColour2())
      .text("themeColour3", c.themeColour3())
      .text("themeColour4", c.themeColour4())
      .text("chatSysopColour", c.chatSysopColour())
      .text("chatUserColour", c.chatUserColour())
      .field("portIrq", int{c.portIrq()})
      .field("portBase", hex(c.portBase()));
  return l.str();
}

std::optional<std::string> utf8ToCp437(std::string_view text) {
  std::string out;
  // The loop has no step of its own because decodeUtf8 advances i.
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> c = decodeUtf8(text, i);
    if (!c) return std::nullopt;
    const std::optional<std::uint8_t> byte = platform::console::unicodeToCp437(*c);
    if (!byte) return std::nullopt;
    // One byte per character, so the result's size() counts characters: "é" is two bytes going in
    // and one coming out. The command line's length limits depend on this.
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace korvali_drop
