#pragma once
// The sysop's send-file command: the named file, or every file of a
// wildcard, goes to the caller with Zmodem while the status window shows
// the progress on the local console. ESC on the local keyboard cancels.
//
// Names: DOS names ("C:\FILES\*.ZIP", the drive mapped by DOOR_DRIVE_C) and
// Linux paths, absolute or relative ("/srv/files/*.zip", "out/report.txt").

#include <string_view>

#include "zmodem/zmodem_sender.h"

namespace zmodem {

// True when the run ended with status 0. Nothing happens in local mode or
// while another transfer runs.
bool zmodemSendFile(std::string_view path);

// The entry the send-file prompt calls (door::core::installSendFileCommand).
void sendFileCommand(std::string_view path);

// The abort check on the caller's port during a run: true for ESC. Other
// keys are dropped; the sysop's extended keys still act.
bool transferAbortKey();

// The sender of the command in progress; null between runs.
extern ZmodemSender* activeTransfer;

}  // namespace zmodem
