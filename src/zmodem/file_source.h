#pragma once
// Where the sender's data come from: the files that match the mask, found
// with the DOS find services; each opened with an 8192-byte read-ahead and
// served in blocks of at most 1024 bytes; the whole-file CRC-32 that
// answers a receiver's ZCRC; and DOS time stamps as Unix time.

#include <cstdint>
#include <string_view>

#include "zmodem/protocol_transfer.h"

namespace zmodem {

// The next file of the mask into name: its directory as the mask gives it
// ("C:\FILES\", "/srv/files/", "out/" or nothing) and the found name.
// False at the end of the batch, and on an error (9916 empty mask, 9906
// nothing matches, 9905 no such directory; a later search error is silent).
bool findNextFile(ProtocolTransfer& t, FileName& name);

// Opens fileName with the DOS open mode in force; errors are the DOS
// error number (2 for an empty name, 8 without memory).
void openSourceFile(ProtocolTransfer& t);

// The block of length bytes (at most 1024) at filePosition. True when it
// reaches the end of the file; length is then what is left of it. A read
// error is reported as its DOS number and gives an empty last block.
bool readSourceBlock(ProtocolTransfer& t, std::uint8_t* block, std::uint16_t& length);

void closeSourceFile(ProtocolTransfer& t);

// The reflected CRC-32 register after the whole file, not complemented.
// Errors (10008, 10000 + DOS error) in portError.
std::uint32_t fileCrc32(serial::PortRecord* port, std::string_view name);

// Seconds since 1 January 1970 of a packed DOS date (high word) and time
// (low word), the local time as it stands.
std::uint32_t dosTimeToUnix(std::uint32_t packed);

// Start-up: the day number of 1 January 1970, computed once.
void initTransferCalendar();

}  // namespace zmodem
