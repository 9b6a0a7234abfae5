/*
 * Converts the two state files between text and structs; reading and writing the files is left to
 * the caller. On the way in, eachLine cuts the text into lines, fields splits them at tabs and
 * unescaped restores the bytes; on the way out, escaped keeps tabs and newlines out of the fields
 * so that the same split works again. Lines of an unknown shape are skipped without an error, and
 * are gone once the state is formatted anew. Both lookups in SourceFile go through the whole list.
 */
#include "ibol/ibol_state.h"

#include <charconv>

#include "ibol/moderation.h"

namespace ibol {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // A tab or newline inside a field would break the line format, and a plain '\' could be read
    // back as an escape. A tab (0x09) goes out as \x09, one hex digit for each half of the byte.
    // Bytes from 0x80 up stay as they are.
    if (b < 0x20 || b == 0x7F || c == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three more characters must follow the '\'; one without them, or without two hex digits, is
    // kept as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t tab = line.find('\t');
    // Empty fields count, so a source with no time still splits into four.
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    line.remove_prefix(tab + 1);
  }
}

template <typename Each>
void eachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    each(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x", an empty field and 4294967296, one too large for 32
  // bits, all give nothing.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

const LinerSource* SourceFile::find(const wall::WallRecord& record) const {
  // Goes from the newest back, so the latest source wins where name and liner occur twice. The
  // match is exact, with the blanks wallEntry adds to a short name. The pointer leads into sources
  // and may dangle once that changes.
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
    if (it->name == record.name.view() && it->liner == record.liner.view()) return &*it;
  }
  return nullptr;
}

bool SourceFile::seen(std::string_view board, std::string_view liner) const {
  const std::string key = folded(board);
  for (const LinerSource& s : sources) {
    // Boards compare without regard to ASCII case, liners byte for byte.
    if (s.liner == liner && folded(s.board) == key) return true;
  }
  return false;
}

SourceFile parseSourceFile(std::string_view text) {
  SourceFile file;
  eachLine(text, [&](std::string_view line) {
    const auto f = fields(line);
    if (f.size() != 4) return;
    file.sources.push_back({unescaped(f[0]), unescaped(f[1]), unescaped(f[2]), unescaped(f[3])});
  });
  return file;
}

std::string formatSourceFile(const SourceFile& file) {
  std::string out;
  // The oldest stand first, so they are the ones dropped: 2005 sources skip 5. The list in memory
  // keeps them.
  const std::size_t skip =
      file.sources.size() > kMaxSources ? file.sources.size() - kMaxSources : 0;
  for (std::size_t i = skip; i < file.sources.size(); ++i) {
    const LinerSource& s = file.sources[i];
    out += escaped(s.board) + "\t" + escaped(s.time) + "\t" + escaped(s.name) + "\t" +
           escaped(s.liner) + "\n";
  }
  return out;
}

ExportState parseExportState(std::string_view text) {
  ExportState state;
  eachLine(text, [&](std::string_view line) {
    const auto f = fields(line);
    if (f.size() == 2 && f[0] == "read") {
      // An unreadable number leaves the value as it was, 0 when no earlier line set it.
      if (const auto n = number(f[1])) state.lastRead = *n;
    } else if (f.size() == 2 && f[0] == "serial") {
      if (const auto n = number(f[1])) state.serial = *n;
    } else if (f.size() == 4 && f[0] == "sent") {
      wall::WallRecord r;
      r.name = std::string_view(unescaped(f[1]));
      r.liner = std::string_view(unescaped(f[2]));
      int times = 0;
      // A field that does not start with a number leaves times at 0, and the record is kept all
      // the same.
      std::from_chars(f[3].data(), f[3].data() + f[3].size(), times);
      r.times = static_cast<std::int16_t>(times);
      state.sent.push_back(r);
    }
  });
  return state;
}

std::string formatExportState(const ExportState& state) {
  std::string out = "read\t" + std::to_string(state.lastRead) + "\nserial\t" +
                    std::to_string(state.serial) + "\n";
  for (const wall::WallRecord& r : state.sent) {
    out += "sent\t" + escaped(r.name.view()) + "\t" + escaped(r.liner.view()) + "\t" +
           std::to_string(r.times) + "\n";
  }
  return out;
}

}  // namespace ibol
