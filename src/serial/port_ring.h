#pragma once
// The port's two rings as the port record holds them: bytes go in at the
// head and come out at the tail, each pointer wrapping from end back to
// start, and the count says how many are held. The UART driver moves them
// and the port layer's block put fills the output ring; both do it here.
// The caller holds interrupts off and has checked the room.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "serial/port_record.h"

namespace serial {

inline void ringAdvance(std::uint8_t*& pointer, std::uint8_t* start, std::uint8_t* end) {
  if (++pointer == end) pointer = start;
}

// One byte into the output ring.
inline void outRingPut(PortRecord* p, std::uint8_t byte) {
  *p->outHead = byte;
  ++p->outCount;
  ringAdvance(p->outHead, p->outStart, p->outEnd);
}

// A block into the output ring, in at most two copies.
inline void outRingPutBlock(PortRecord* p, std::span<const std::uint8_t> block) {
  const std::size_t length = block.size();
  const std::uint8_t* src = block.data();
  const auto toEnd = static_cast<std::size_t>(p->outEnd - p->outHead);
  if (toEnd >= length) {
    std::memcpy(p->outHead, src, length);
    p->outHead += length;
  } else {
    std::memcpy(p->outHead, src, toEnd);
    const std::size_t rest = length - toEnd;
    std::memcpy(p->outStart, src + toEnd, rest);
    p->outHead = p->outStart + rest;
  }
  if (p->outHead == p->outEnd) p->outHead = p->outStart;
  p->outCount = static_cast<std::uint16_t>(p->outCount + length);
}

}  // namespace serial
