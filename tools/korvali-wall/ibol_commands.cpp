/*
 * Carries liners between the wall and an area of stored messages. Export and import both start
 * with IbolRun, which reads the config, takes the run lock and only then loads the state and
 * source files that the run may rewrite. Export posts the wall's records that are neither foreign
 * nor sent before; import takes messages numbered above the last one read, filters and cleans
 * them, and appends them to the wall. The source file joins the two: import records foreign liners
 * there, and export and linerSources look them up.
 */
#include "korvali-wall/ibol_commands.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

#include "ibol/ibol_config.h"
#include "ibol/ibol_state.h"
#include "ibol/message_area.h"
#include "ibol/moderation.h"
#include "ibol/oneliner_post.h"
#include "ibol/stored_message.h"
#include "korvali-wall/host_file.h"
#include "korvali-wall/wall_files.h"
#include "wall/file_names.h"
#include "wall/tally.h"

namespace korvali_wall {
namespace {

using wall::WallRecord;

constexpr int kProblem = 1;
constexpr std::size_t kMaxConfigBytes = 64 * 1024;
constexpr std::size_t kMaxTwitBytes = 1 << 20;
constexpr std::size_t kMaxStateBytes = 4 << 20;

void complain(const std::string& message) {
  std::cerr << "korvali-wall: " << message << "\n";
}

// Compares name, liner and times together, so the same caller repeating a liner with another times
// value counts as a new record.
bool sameRecord(const WallRecord& a, const WallRecord& b) {
  return a.name.view() == b.name.view() && a.liner.view() == b.liner.view() && a.times == b.times;
}

struct Setup {
  ibol::IbolConfig config;
  ibol::TwitList twits;
  std::filesystem::path area;
};

// Loads the config, checks the area and reads the twit list, if one is named. Any failure is said
// here and gives no value, so callers need not report it again.
std::optional<Setup> setUp(const std::string& configPath) {
  const std::filesystem::path path = configPath.empty() ? std::filesystem::path(ibol::kConfigFile)
                                                        : std::filesystem::path(configPath);
  std::string problem;
  const auto text = ibol::readSmallFile(path, kMaxConfigBytes, problem);
  if (!text) {
    // readSmallFile gives no text in two cases: with problem set, the read failed; with it empty,
    // the file is taken as missing.
    complain(problem.empty() ? "no " + path.string() + ": see korvali-wall(1), ibol" : problem);
    return std::nullopt;
  }
  const ibol::ConfigRead read = ibol::parseIbolConfig(*text);
  if (!read.error.empty()) {
    complain(path.string() + ": " + read.error + "; the wall is unchanged");
    return std::nullopt;
  }
  Setup setup;
  setup.config = read.config;
  // Paths in the config are from its own directory.
  const std::filesystem::path base = path.has_parent_path() ? path.parent_path() : ".";
  // An area of "echo" in "/bbs/IBOL.CFG" becomes "/bbs/echo"; an absolute path in the config
  // replaces base altogether.
  setup.area = base / setup.config.area;
  std::error_code error;
  if (!std::filesystem::is_directory(setup.area, error)) {
    complain(path.string() + ": Area= " + setup.area.string() +
             " is not a directory; the wall is unchanged");
    return std::nullopt;
  }
  if (!setup.config.twits.empty()) {
    const auto twits = ibol::readSmallFile(base / setup.config.twits, kMaxTwitBytes, problem);
    if (!twits) {
      // A twit list that is named but missing stops the run, as going on would let in the posts it
      // is meant to keep out.
      complain(problem.empty() ? "no twit list " + (base / setup.config.twits).string() : problem);
      return std::nullopt;
    }
    std::string_view rest = *twits;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      setup.twits.add(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  }
  return setup;
}

// A missing file is no problem and leaves its argument as it was, which is how a first run starts.
// A file that can't be read is one: taking it as empty would make sent or foreign liners look new.
bool readState(ibol::ExportState& state, ibol::SourceFile& sources) {
  std::string problem;
  const auto stateText =
      ibol::readSmallFile(std::string(ibol::kStateFile), kMaxStateBytes, problem);
  if (!problem.empty()) {
    complain(problem);
    return false;
  }
  if (stateText) state = ibol::parseExportState(*stateText);
  const auto sourceText =
      ibol::readSmallFile(std::string(ibol::kSourceFile), kMaxStateBytes, problem);
  if (!problem.empty()) {
    complain(problem);
    return false;
  }
  if (sourceText) sources = ibol::parseSourceFile(*sourceText);
  return true;
}

// What an export or an import starts from, with the run lock held while
// it lives.
struct IbolRun {
  std::optional<Setup> setup;
  std::optional<ibol::RunLock> lock;
  ibol::ExportState state;
  ibol::SourceFile sources;

  // False, said, when the setup, the lock or the state cannot be had.
  bool start(const std::string& configPath) {
    // The state is read after the lock is taken, so no other run can rewrite it between this read
    // and the write at the end.
    setup = setUp(configPath);
    if (!setup) return false;
    lock.emplace(std::string(ibol::kLockFile));
    if (!lock->problem().empty()) {
      complain(lock->problem());
      return false;
    }
    return readState(state, sources);
  }
};

// Reports a failure itself; callers only have to stop on false.
bool writeFile(std::string_view name, const std::string& text) {
  const std::string problem = replaceFile(std::string(name), text);
  if (!problem.empty()) complain(problem);
  return problem.empty();
}

// A caller's text as one line of a post: the door's input takes LF, which
// would end the line early for every reader.
std::string oneLine(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  // A NUL would end the stored body early and drop the tear and origin lines after it.
  std::erase(out, '\0');
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // A text of nothing but line ends and blanks comes out empty, which ibolExport uses to pass over
  // the record.
  return out;
}

std::string hex8(std::uint32_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(8, '0');
  // Fills from the last digit back, four bits at a time: 0x1a2b gives "00001a2b". The index is
  // signed so that the loop can end below 0.
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kHex[value & 0xF];
  return out;
}

// Builds the message for one record. The author goes both in the header, where encoding cuts it to
// 35 characters, and in the body, where it stays whole.
ibol::StoredMessage postMessage(const Setup& setup, const WallRecord& record,
                                std::uint32_t serial) {
  const std::string author = oneLine(record.name.view());
  ibol::PostToWrite post;
  post.author = author;
  post.source = setup.config.board;
  post.text = oneLine(record.liner.view());
  post.address = setup.config.address;
  post.msgidSerial = hex8(serial);
  post.tearLine = "korvali-wall " KORVALI_VERSION;

  ibol::StoredMessage m;
  m.from = author;
  m.to = std::string(ibol::kPostTo);
  m.subject = std::string(ibol::kPostSubject);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  m.dateTime = ibol::fidoDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                  local.tm_hour, local.tm_min, local.tm_sec);
  // The same address goes into the MSGID and origin lines through post.address; the destination
  // fields stay 0.
  m.origZone = setup.config.address.zone;
  m.origNet = setup.config.address.net;
  m.origNode = setup.config.address.node;
  m.origPoint = setup.config.address.point;
  // ibolImport passes over messages with this bit, so the board's own posts don't come back from
  // the area.
  m.attribute = ibol::kAttrLocal;
  m.body = ibol::buildPostBody(post);
  return m;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// Sorts each wall record into foreign, sent before, empty or new, and writes a message for the new
// ones. The state is saved even after a failed write, so that what did go out isn't posted twice.
int ibolExport(const std::string& configPath) {
  IbolRun run;
  if (!run.start(configPath)) return kProblem;
  const Setup& setup = *run.setup;
  ibol::ExportState& state = run.state;
  ibol::SourceFile& sources = run.sources;

  const std::vector<WallRecord> records = readWall();
  std::vector<WallRecord> alreadySent = state.sent;
  std::vector<WallRecord> sentNow;
  std::size_t exported = 0;
  bool failed = false;
  for (const WallRecord& record : records) {
    // Liners from other boards are theirs to post: never again from here.
    if (sources.find(record) != nullptr) continue;
    const auto before = std::find_if(alreadySent.begin(), alreadySent.end(),
                                     [&](const WallRecord& r) { return sameRecord(r, record); });
    if (before != alreadySent.end()) {
      // Each sent entry answers for one wall record only: with two equal records on the wall and
      // one in the sent list, the second is posted.
      alreadySent.erase(before);
      sentNow.push_back(record);
      continue;
    }
    // Nothing a post could carry: as good as sent.
    if (failed || oneLine(record.liner.view()).empty()) {
      // After a failure the remaining new records are left out of sentNow, so the next run tries
      // them again. Those sent before are still matched above and keep their entries.
      if (!failed) sentNow.push_back(record);
      continue;
    }
    // The clock gives the serial unless it hasn't moved past the last one: in second 1000, two
    // posts get 1000 and 1001. Each serial is therefore above the one before, even if the clock is
    // set back.
    const auto serial =
        std::max<std::uint32_t>(state.serial + 1, static_cast<std::uint32_t>(std::time(nullptr)));
    const std::vector<std::uint8_t> bytes =
        ibol::encodeStoredMessage(postMessage(setup, record, serial));
    std::string problem;
    const std::uint32_t number = ibol::writeNewMessage(
        setup.area, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        problem);
    // Message number 0 stands for failure, with the reason in problem.
    if (number == 0) {
      complain(problem);
      failed = true;
      continue;
    }
    // Taken over only once the message is written; a failed write uses up no serial.
    state.serial = serial;
    sentNow.push_back(record);
    ++exported;
  }
  // sentNow holds only records still on the wall, so the sent list shrinks as liners scroll off.
  state.sent = sentNow;
  if (!writeFile(ibol::kStateFile, ibol::formatExportState(state))) return kProblem;
  std::cout << "exported " << plural(exported, "liner", "liners") << " to " << setup.area.string()
            << " (" << setup.config.tag << ")\n";
  return failed ? kProblem : 0;
}

// Reads the new messages in number order, gathers liners in added, and writes to disk only after
// the loop: sources, wall, then state. Skipped messages are reported but don't change the exit
// code.
int ibolImport(const std::string& configPath) {
  IbolRun run;
  if (!run.start(configPath)) return kProblem;
  const Setup& setup = *run.setup;
  ibol::ExportState& state = run.state;
  ibol::SourceFile& sources = run.sources;

  std::string problem;
  const std::vector<std::uint32_t> numbers = ibol::listMessages(setup.area, problem);
  if (!problem.empty()) {
    complain(problem + "; the wall is unchanged");
    return kProblem;
  }
  // An area packed or cleared since: its numbers start again, and what was
  // imported before is known by its board and text.
  if (!numbers.empty() && numbers.back() < state.lastRead) state.lastRead = 0;

  const std::string ownBoard = ibol::folded(setup.config.board);
  std::vector<WallRecord> added;
  std::size_t posts = 0;
  std::size_t malformed = 0;
  std::size_t twits = 0;
  std::size_t repeats = 0;
  std::uint32_t lastRead = state.lastRead;
  for (const std::uint32_t number : numbers) {
    // Compares with the stored state.lastRead, which stays fixed during the loop; the local
    // lastRead moves on.
    if (number <= state.lastRead) continue;
    // Set before the file is read, so a message that is then skipped isn't tried again at each
    // run.
    lastRead = number;
    const std::string file = std::to_string(number) + ".msg";
    const auto skip = [&](const std::string& why) {
      std::cout << file << ": skipped, " << why << "\n";
      ++malformed;
    };
    // Cleared for each file, or an earlier reason could be reported for this one.
    problem.clear();
    const auto bytes = ibol::readMessageFile(setup.area / file, ibol::kMaxMessageBytes, problem);
    if (!bytes) {
      skip(problem);
      continue;
    }
    const ibol::MessageRead message = ibol::decodeStoredMessage(*bytes);
    if (!message.error.empty()) {
      skip(message.error);
      continue;
    }
    const ibol::StoredMessage& m = message.message;
    // Other traffic of the area is not for the wall, and this board's own
    // posts are on its wall already.
    if (ibol::folded(m.to) != ibol::folded(ibol::kPostTo)) continue;
    if ((m.attribute & ibol::kAttrLocal) != 0) continue;
    const ibol::PostRead read = ibol::parsePost(m.body);
    if (!read.error.empty()) {
      skip(read.error);
      continue;
    }
    const ibol::Post& post = read.post;
    // Either sign is enough: the board name, compared without case, or the address in the MSGID. A
    // post without a readable MSGID address is judged by name alone.
    if (ibol::folded(post.source) == ownBoard ||
        (post.msgidAddress && *post.msgidAddress == setup.config.address)) {
      continue;
    }
    // Counted before the twit and repeat checks, so the total in the summary includes posts left
    // out by them.
    ++posts;
    const std::string source = ibol::cleanPostText(post.source, post.utf8);
    const std::string author = ibol::cleanPostText(post.author, post.utf8);
    // The names are cleaned first, so that colour codes inside a name can't hide it from the list.
    // The header's sender is checked too, since it may differ from the Author line.
    if (setup.twits.has(author) || setup.twits.has(source) ||
        setup.twits.has(ibol::cleanPostText(m.from, false))) {
      ++twits;
      continue;
    }
    const ibol::WallEntry entry =
        ibol::wallEntry(author, ibol::cleanPostText(post.text, post.utf8));
    if (!entry.error.empty()) {
      skip(entry.error);
      continue;
    }
    // Compares the liner as cut for the wall, the form in which it was recorded, not the text of
    // the post.
    if (sources.seen(source, entry.record.liner.view())) {
      ++repeats;
      continue;
    }
    // Name and liner come from the finished record, because export and linerSources later look up
    // the source by the wall's record.
    sources.sources.push_back({source, ibol::isoFromFidoDateTime(m.dateTime),
                               std::string(entry.record.name.view()),
                               std::string(entry.record.liner.view())});
    // Memory stays bounded however many messages arrive at once.
    if (sources.sources.size() > 2 * ibol::kMaxSources) {
      sources.sources.erase(sources.sources.begin(),
                            sources.sources.end() - static_cast<long>(ibol::kMaxSources));
    }
    added.push_back(entry.record);
    // Only the newest kWallKeeps liners are kept, and the summary counts just these.
    if (added.size() > wall::kWallKeeps) added.erase(added.begin());
  }

  // The sources first: a liner on the wall without its source would look
  // like this board's own and go out again.
  if (!added.empty()) {
    if (!writeFile(ibol::kSourceFile, ibol::formatSourceFile(sources))) return kProblem;
    appendToWall([&](const std::vector<WallRecord>&) { return added; });
  }
  // Moves on even when nothing was added, so other traffic in the area isn't read again next time.
  state.lastRead = lastRead;
  if (!writeFile(ibol::kStateFile, ibol::formatExportState(state))) return kProblem;
  std::cout << "imported " << plural(added.size(), "liner", "liners") << " of "
            << plural(posts, "post", "posts") << " from other boards";
  if (twits > 0) std::cout << "; " << plural(twits, "twit's post", "twits' posts") << " left out";
  if (repeats > 0) std::cout << "; " << repeats << " already imported";
  if (malformed > 0) std::cout << "; " << plural(malformed, "message", "messages") << " skipped";
  std::cout << "\n";
  return 0;
}

// The result has one entry per record, in the same order. With no readable source file every entry
// stays empty and nothing is reported, so a listing still works.
std::vector<std::string> linerSources(std::span<const WallRecord> records) {
  std::vector<std::string> out(records.size());
  std::string problem;
  const auto text = ibol::readSmallFile(std::string(ibol::kSourceFile), kMaxStateBytes, problem);
  if (!text) return out;
  const ibol::SourceFile sources = ibol::parseSourceFile(*text);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (const ibol::LinerSource* s = sources.find(records[i])) {
      // The time is empty when the post's date had neither known form; then the board stands
      // alone, without the comma.
      out[i] = s->board + (s->time.empty() ? "" : ", " + s->time);
    }
  }
  return out;
}

}  // namespace korvali_wall
