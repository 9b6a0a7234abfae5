// Building one data subpacket: a 1024-byte block escaped into the work
// buffer with its CRC, random bytes and the receiver's escape requests
// as rz and rz -e make them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "zmodem/framing.h"
#include "zmodem/protocol_transfer.h"
#include "zmodem/zmodem_sender.h"

namespace {

using namespace zmodem;

// Blocks of a file, not one block again and again: a processor learns the
// branches of a block it sees every time.
constexpr std::size_t kBlocks = 256;

struct Builder {
  explicit Builder(std::uint8_t flags, bool crc32)
      : file(kBlocks * kMaxBlock), work(kWorkBufferSize) {
    std::mt19937 random(7);
    for (std::uint8_t& b : file) b = static_cast<std::uint8_t>(random());
    z.transfer = &transfer;
    z.workBuffer = work.data();
    z.crc32Negotiated = crc32;
    setEscapeFlags(z, flags);
  }
  ProtocolTransfer transfer;
  ZmodemSender z;
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> work;
};

void run(benchmark::State& state, std::uint8_t flags, bool crc32) {
  Builder b(flags, crc32);
  std::size_t next = 0;
  for (auto _ : state) {
    buildDataSubpacket(b.z, std::span(b.file).subspan(next * kMaxBlock, kMaxBlock));
    next = (next + 1) % kBlocks;
    benchmark::DoNotOptimize(b.z.dataCrc);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMaxBlock);
}

void BM_BuildBlockCrc32(benchmark::State& state) {
  run(state, 0, true);
}
void BM_BuildBlockCrc16(benchmark::State& state) {
  run(state, 0, false);
}
void BM_BuildBlockCrc32EscapeControls(benchmark::State& state) {
  run(state, kEscCtl, true);
}

BENCHMARK(BM_BuildBlockCrc32);
BENCHMARK(BM_BuildBlockCrc16);
BENCHMARK(BM_BuildBlockCrc32EscapeControls);

}  // namespace

BENCHMARK_MAIN();
