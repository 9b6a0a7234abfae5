// Several nodes saving into one board directory at the same time, and
// nodes killed in the middle of a save.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "wall/records.h"

namespace wall {
namespace {

using test_support::ChildProcess;
using test_support::Milliseconds;

std::filesystem::path saverProgram() {
  return test_support::builtProgram("tests/wall/wall_saver");
}

// A saver with its stdout on a pipe we read.
class Saver {
 public:
  Saver(const test_support::TempDir& board, const std::string& name, int run, int count) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    test_support::SpawnOptions options;
    options.args = {name, std::to_string(run), std::to_string(count)};
    options.cwd = board.path();
    options.descriptors = {{1, fds[1]}, {2, fds[1]}};
    child_ = std::make_unique<ChildProcess>(saverProgram(), options);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Saver() {
    if (out_ >= 0) ::close(out_);
  }
  ChildProcess& child() { return *child_; }
  // Everything the saver wrote, once it has ended.
  std::string drain() {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  std::unique_ptr<ChildProcess> child_;
  int out_ = -1;
};

std::vector<std::string> savedLiners(const std::string& output) {
  std::vector<std::string> liners;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("saved ")) liners.push_back(line.substr(6));
  }
  return liners;
}

std::vector<std::uint8_t> bytesOf(const test_support::TempDir& board, std::string_view name) {
  const std::string text = board.read(name);
  return {text.begin(), text.end()};
}

// The node and the number a liner was saved with ("node/run/number").
struct LinerId {
  std::string node;
  int run = 0;
  int number = 0;
};
LinerId parseLiner(std::string_view liner) {
  LinerId id;
  const auto a = liner.find('/');
  const auto b = liner.find('/', a + 1);
  id.node = std::string(liner.substr(0, a));
  id.run = std::stoi(std::string(liner.substr(a + 1, b - a - 1)));
  id.number = std::stoi(std::string(liner.substr(b + 1)));
  return id;
}

TEST(SharedSaves, EightNodesAtOnceLoseNothing) {
  test_support::TempDir board;
  board.write("WALLREC.DAT", "");
  board.write("USERREC.DAT", "");
  constexpr int kNodes = 8;
  constexpr int kLiners = 25;

  std::vector<std::unique_ptr<Saver>> savers;
  for (int n = 0; n < kNodes; ++n) {
    savers.push_back(std::make_unique<Saver>(board, "node" + std::to_string(n), 1, kLiners));
  }
  std::set<std::string> saved;
  for (auto& s : savers) {
    const auto status = s->child().wait(Milliseconds(120000));
    const std::string output = s->drain();
    EXPECT_TRUE(status.exited() && status.code == 0) << output;
    for (const auto& liner : savedLiners(output)) saved.insert(liner);
  }
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(kNodes * kLiners));

  const auto tallyBytes = bytesOf(board, "USERREC.DAT");
  ASSERT_EQ(tallyBytes.size() % kUserTallySize, 0u);
  const auto tallies = decodeTallyFile(tallyBytes);
  ASSERT_EQ(tallies.size(), static_cast<std::size_t>(kNodes));
  std::set<std::string> names;
  for (const auto& t : tallies) {
    names.insert(t.name.str());
    EXPECT_EQ(t.count, kLiners) << t.name.str();
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kNodes));

  const auto wallBytes = bytesOf(board, "WALLREC.DAT");
  ASSERT_EQ(wallBytes.size(), 11 * kWallRecordSize);
  std::map<std::string, int> lastNumber;
  for (const auto& r : decodeWallFile(wallBytes)) {
    EXPECT_TRUE(saved.contains(r.liner.str())) << r.liner.str();
    const LinerId id = parseLiner(r.liner.view());
    EXPECT_GT(id.number, lastNumber[id.node]) << "a node's liners stay in order";
    lastNumber[id.node] = id.number;
    EXPECT_EQ(r.times, id.number) << "the count after the liner";
    EXPECT_EQ(r.name.view(), id.node + " ") << "padded to six characters";
  }
  EXPECT_FALSE(board.exists("WALLBACK.~~~"));
  EXPECT_FALSE(board.exists("USERBACK.~~~"));
}

// Both data files hold whole records of a state some run of saves could
// have left: every liner is one a node was asked to save, a node's liners
// are in order, each node's tally is at least the saves it completed and
// at most one more per time it was killed, and a completed save is on the
// wall unless enough later saves pushed it off.
void expectConsistent(const test_support::TempDir& board,
                      const std::map<std::string, std::vector<std::string>>& completed,
                      const std::map<std::string, int>& kills) {
  const auto tallyBytes = bytesOf(board, "USERREC.DAT");
  const auto wallBytes = bytesOf(board, "WALLREC.DAT");
  ASSERT_EQ(tallyBytes.size() % kUserTallySize, 0u);
  ASSERT_EQ(wallBytes.size() % kWallRecordSize, 0u);
  const auto wall = decodeWallFile(wallBytes);
  ASSERT_LE(wall.size(), 11u);

  std::map<std::string, int> tally;
  for (const auto& t : decodeTallyFile(tallyBytes)) {
    ASSERT_FALSE(tally.contains(t.name.str())) << "one record per node";
    tally[t.name.str()] = t.count;
  }
  for (const auto& [node, liners] : completed) {
    const int done = static_cast<int>(liners.size());
    const int killed = kills.contains(node) ? kills.at(node) : 0;
    EXPECT_GE(tally[node], done) << node;
    EXPECT_LE(tally[node], done + killed) << node;
  }

  std::map<std::string, std::pair<int, int>> last;  // node -> (run, number)
  std::set<std::string> onWall;
  for (const auto& r : wall) {
    const LinerId id = parseLiner(r.liner.view());
    const std::pair<int, int> order{id.run, id.number};
    EXPECT_TRUE(!last.contains(id.node) || last[id.node] < order) << r.liner.str();
    last[id.node] = order;
    onWall.insert(r.liner.str());
  }
  for (const auto& [node, liners] : completed) {
    if (liners.empty() || onWall.contains(liners.back())) continue;
    // Pushed off: the wall is full and holds nothing of this node's older
    // than its last completed save.
    EXPECT_EQ(wall.size(), 11u) << liners.back() << " is lost";
    const LinerId lost = parseLiner(liners.back());
    for (const auto& r : wall) {
      const LinerId id = parseLiner(r.liner.view());
      if (id.node == node) {
        EXPECT_GT(std::make_pair(id.run, id.number), std::make_pair(lost.run, lost.number))
            << liners.back() << " is lost";
      }
    }
  }
}

TEST(SharedSaves, NodesKilledWhileSavingLeaveConsistentFiles) {
  test_support::TempDir board;
  board.write("WALLREC.DAT", "");
  board.write("USERREC.DAT", "");
  std::mt19937 random(20240517);
  const std::vector<std::string> nodes = {"alpha", "bravo", "charlie"};
  std::map<std::string, std::vector<std::string>> completed;
  std::map<std::string, int> kills;

  constexpr int kRounds = 25;
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<std::unique_ptr<Saver>> savers;
    for (const auto& node : nodes)
      savers.push_back(std::make_unique<Saver>(board, node, round, 1000));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 60)(random)));
    // Kill one node, or all of them, at a random moment.
    const int victim =
        std::uniform_int_distribution<int>(0, static_cast<int>(nodes.size()))(random);
    for (std::size_t i = 0; i < savers.size(); ++i) {
      if (victim == static_cast<int>(nodes.size()) || static_cast<int>(i) == victim) {
        ::kill(savers[i]->child().pid(), SIGKILL);
        ++kills[nodes[i]];
      }
    }
    // The rest are stopped too, so that the round ends; a kill is a kill.
    for (std::size_t i = 0; i < savers.size(); ++i) {
      if (!(victim == static_cast<int>(nodes.size()) || static_cast<int>(i) == victim)) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 10)(random)));
        ::kill(savers[i]->child().pid(), SIGKILL);
        ++kills[nodes[i]];
      }
      savers[i]->child().wait(Milliseconds(10000));
      for (const auto& liner : savedLiners(savers[i]->drain()))
        completed[nodes[i]].push_back(liner);
    }
    expectConsistent(board, completed, kills);
    if (HasFailure()) return;
  }

  // Nodes that finish cleanly afterwards leave no temporary file.
  for (const auto& node : nodes) {
    Saver s(board, node, kRounds + 1, 2);
    const auto status = s.child().wait(Milliseconds(20000));
    EXPECT_TRUE(status.exited() && status.code == 0);
    for (const auto& liner : savedLiners(s.drain())) completed[node].push_back(liner);
  }
  expectConsistent(board, completed, kills);
  EXPECT_FALSE(board.exists("WALLBACK.~~~"));
  EXPECT_FALSE(board.exists("USERBACK.~~~"));
}

}  // namespace
}  // namespace wall
