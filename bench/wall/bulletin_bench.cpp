// The bulletin's time for tally files of growing size: reading the file,
// ranking every record and writing both files.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wall/bulletin.h"
#include "wall/records.h"
#include "wall/wall_state.h"

namespace {

// Makes a temporary directory the working directory for its lifetime, because writeTallies opens
// its file by a relative name.
class BoardDir {
 public:
  BoardDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvali-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~BoardDir() {
    // Leaves the directory before deleting it, so the process never stands in a removed one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

void writeTallies(std::int64_t records) {
  std::vector<wall::UserTally> tallies;
  tallies.reserve(static_cast<std::size_t>(records));
  // Counts run 0, 7919, 15838, 23757, then 31676 wraps to 1676. The modulus keeps them within
  // int16_t, and they repeat after 30000 records, so the largest run also ranks ties.
  for (std::int64_t i = 0; i < records; ++i) {
    // Counts in a spread order, so that ranking moves slots around.
    const auto count = static_cast<std::int16_t>((i * 7919) % 30000);
    tallies.push_back({base::CountedString<30>("Caller " + std::to_string(i)), count});
  }
  const auto bytes = wall::encodeTallyFile(tallies);
  std::ofstream("USERREC.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The board has to exist before writeTallies, and both stay outside the timed loop.
void BM_MakeBulletin(benchmark::State& state) {
  BoardDir board;
  writeTallies(state.range(0));
  wall::wallState().settings.bulletinPath = "WALLTOP";
  for (auto _ : state) wall::makeBulletin();
  // Gives Complexity() its N, so that the fit over the three sizes relates time to the record
  // count.
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_MakeBulletin)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
