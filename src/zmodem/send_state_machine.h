#pragma once
// Sending one file, or every file of a wildcard, to a Zmodem receiver: a
// polled state machine that does one bounded step per call.
//
// The final status (serial::portError after runZmodemSend): 0 sent (or the
// receiver skipped every file), 8 no memory, 2921 the output never had room,
// 2923 no answer to ZFILE or the output did not drain, 9902 cancelled
// (abort key, receiver, a file that cannot be opened), 9905 no such
// directory, 9906 nothing matched, 9915 headers kept failing their CRC,
// 9916 empty mask, 9934 no receiver, or a file's DOS error number.

#include <cstdint>
#include <string_view>

#include "serial/port_record.h"
#include "zmodem/zmodem_sender.h"

namespace zmodem {

// Null on failure: 19936 in portError when the port's output buffer is
// below 2078 bytes, 8 reported when memory runs out.
ZmodemSender* createZmodemSender(serial::PortRecord* port);
void destroyZmodemSender(ZmodemSender*& z);

void setFileMask(ZmodemSender& z, std::string_view mask);
void setDisplayProc(ZmodemSender& z, DisplayProc proc);

// Runs the whole exchange; the result is portError.
std::uint16_t runZmodemSend(ZmodemSender& z);

enum class StepResult : std::uint8_t { kGoOn = 0, kWaiting = 1, kDone = 2 };
StepResult zmodemStep(ZmodemSender& z);

// The cancel sequence: eight CANs and ten backspaces.
inline constexpr std::string_view kCancelSequence =
    "\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08";

}  // namespace zmodem
