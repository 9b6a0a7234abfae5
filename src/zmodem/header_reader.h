#pragma once
// Reading the receiver's headers, a byte machine that takes only bytes
// already waiting and carries on at the next call. portError afterwards:
// 9937 a header is in rxType and rxHeader (the reader stays kComplete
// until the caller puts it back to kHunting), 9938 not yet, 9902 cancelled by a run of CANs, 9915
// a header failed its CRC, 2922 nothing was waiting, 9925..9928 a
// subpacket end where a header byte was due.

#include "zmodem/zmodem_sender.h"

namespace zmodem {

void readHeader(ZmodemSender& z);

}  // namespace zmodem
