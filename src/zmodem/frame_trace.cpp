/*
 * Turns what the sender does into lines of the Zmodem trace category: the trace functions each
 * word one event and hand it to trace::event, with headerText and frameEndName putting wire values
 * into readable form. Nothing here asks whether tracing is on; the framing and header-reading code
 * tests frameTraceOn() first, which keeps the formatting off the untraced path. No state of the
 * transfer is changed.
 */
#include "zmodem/frame_trace.h"

#include <string>

#include "serial/port.h"
#include "zmodem/frame_names.h"
#include "zmodem/framing.h"
#include "zmodem/status.h"

namespace zmodem {
namespace {

namespace trace = base::trace;
constexpr trace::Category kZmodemTrace = trace::Category::kZmodem;

// The frames whose header is a file position (ZACK: the receiver's
// position too); the others carry flags, shown as their four bytes.
bool carriesPosition(std::uint8_t type) {
  return type == kZrpos || type == kZdata || type == kZeof || type == kZack || type == kZfin;
}

// A garbled type still gets a line: frameName gives UNKNOWN and the four bytes are shown as flags.
// Positions are read least significant byte first, so 00 04 00 00 is shown as 1024.
std::string headerText(std::uint8_t type, const Header& header) {
  // The longest text is the flags form, 18 characters and the closing zero, so nothing is cut.
  char text[48];
  const std::string name(frameName(type));
  if (carriesPosition(type)) {
    std::snprintf(text, sizeof text, " at %lu", static_cast<unsigned long>(fromHeader(header)));
  } else {
    std::snprintf(text, sizeof text, " flags %02X %02X %02X %02X", header[0], header[1], header[2],
                  header[3]);
  }
  return name + text;
}

const char* frameEndName(std::uint8_t frameEnd) {
  switch (frameEnd) {
    case kZcrce:
      return "ZCRCE";
    case kZcrcg:
      return "ZCRCG";
    case kZcrcq:
      return "ZCRCQ";
    case kZcrcw:
      return "ZCRCW";
    default:
      return "?";
  }
}

}  // namespace

void traceHeaderSent(std::uint8_t type, const Header& header, const char* kind) {
  // headerText returns a temporary string that lives until this statement ends, so its c_str()
  // must not be kept beyond the call.
  trace::event(kZmodemTrace, "sent %s (%s)", headerText(type, header).c_str(), kind);
}

void traceHeaderReceived(std::uint8_t type, const Header& header, bool crc32) {
  trace::event(kZmodemTrace, "received %s%s", headerText(type, header).c_str(),
               crc32 ? " (CRC-32)" : "");
}

void traceBadHeader(std::uint8_t type, const Header& header) {
  trace::event(kZmodemTrace, "received a header that failed its CRC (as it came: %s)",
               headerText(type, header).c_str());
}

void traceCancelled() {
  trace::event(kZmodemTrace, "received a run of CANs: the receiver cancelled");
}

// sendDataSubpacket calls this before it moves filePosition, which is why position is the first
// byte. length counts file bytes, not the escaped bytes on the line.
void traceSubpacket(std::uint32_t position, std::uint16_t length, std::uint8_t frameEnd) {
  trace::event(kZmodemTrace, "sent data at %lu, %u bytes, %s", static_cast<unsigned long>(position),
               unsigned{length}, frameEndName(frameEnd));
}

void traceRetry(std::uint16_t tries, std::uint16_t limit, std::uint16_t status) {
  // Every status but these two is worded as a bad answer; the number printed beside it keeps the
  // cause.
  const char* why = status == serial::kPortTimeout ? "no answer in time"
                    : status == kBadHeaderCrc      ? "a header failed its CRC"
                                                   : "a bad answer";
  trace::event(kZmodemTrace, "try %u of %u after %s (status %u)", unsigned{tries}, unsigned{limit},
               why, unsigned{status});
}

void traceCallEndedInRun(const char* why) {
  trace::event(kZmodemTrace, "send ended: %s during it", why);
}

void traceRunEnd(std::uint16_t status, std::int32_t bytes, std::uint16_t errors) {
  trace::event(kZmodemTrace, "send ended with status %u%s: %ld bytes sent, %u errors",
               unsigned{status}, status == serial::kPortOk ? " (every file sent)" : "",
               static_cast<long>(bytes), unsigned{errors});
}

}  // namespace zmodem
