#pragma once
// The sender's trace events (base/trace.h): every header sent and received
// by its frame name, with its position or flags, and every data subpacket
// with where it starts. Called only while Zmodem is traced.

#include <cstdint>

#include "base/trace.h"
#include "zmodem/zmodem_sender.h"

namespace zmodem {

inline bool frameTraceOn() {
  return base::trace::on(base::trace::Category::kZmodem);
}

// kind: "hex", "bin16" or "bin32".
[[gnu::cold]] void traceHeaderSent(std::uint8_t type, const Header& header, const char* kind);
[[gnu::cold]] void traceHeaderReceived(std::uint8_t type, const Header& header, bool crc32);
// A header whose CRC did not match; type is as it came.
[[gnu::cold]] void traceBadHeader(std::uint8_t type, const Header& header);
[[gnu::cold]] void traceCancelled();
// position: the file position of the subpacket's first byte.
[[gnu::cold]] void traceSubpacket(std::uint32_t position, std::uint16_t length,
                                  std::uint8_t frameEnd);
// One more try after a time-out or a bad answer (status: portError then).
[[gnu::cold]] void traceRetry(std::uint16_t tries, std::uint16_t limit, std::uint16_t status);
// The call ends while a run is in progress, and why.
[[gnu::cold]] void traceCallEndedInRun(const char* why);
// The run's end: its status (0: every file sent), what it sent, its errors.
[[gnu::cold]] void traceRunEnd(std::uint16_t status, std::int32_t bytes, std::uint16_t errors);

}  // namespace zmodem
