#pragma once
// The status window of a transfer on the local console: nine lines at the
// top of the console window with the file name, sizes, times, throughput,
// efficiency, errors and a progress bar. Screen rows 1 to 11 are kept when
// it opens and put back when it closes, so the status bar rows are covered
// too.

#include <cstdint>

#include "zmodem/protocol_transfer.h"

namespace zmodem {

// The display procedure of the send command.
void transferWindowDisplay(ProtocolTransfer& t, bool first, bool last);

// The bytes-done value of the last refresh; kept from run to run.
extern std::int32_t lastShownBytes;

// Tests: lastShownBytes back to 0, the saved rows forgotten.
void resetTransferWindow();

}  // namespace zmodem
