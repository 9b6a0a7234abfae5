/*
 * Keeps one OpenedLine and one failure text for each COM port in two arrays that the functions
 * here share. A setting goes through parseLineChoice to openLine, which picks the opener for its
 * kind; the result is stored in the port's slot, and the caller gets a bare pointer to a line the
 * slot still owns. The functions that take an index turn away one out of range, and the queries
 * among them answer nothing or false for a port without a line, so they can be asked before a line
 * is opened. closeSerialLine undoes an opening and leaves the slot empty for the next one.
 */
#include "platform/host/line_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/console/text_console.h"
#include "platform/host/line_open.h"
#include "platform/host/settings.h"
#include "platform/host/terminal_modes.h"
#include "platform/hw/machine.h"

namespace platform::host {
namespace {

// A null line member marks a port with no open line; the functions below test it before they call
// into the line.
std::array<OpenedLine, hw::kSerialPortCount> ports;
// Why a port's line could not be set up, for the report of the port that
// then fails to open.
std::array<std::string, hw::kSerialPortCount> failures;

// The sysop learns it at once, on the console or the board's log, and
// again when the door finds no UART on the port.
void complain(int index, const std::string& where, const std::string& why) {
  std::string& failure = failures[static_cast<std::size_t>(index)];
  failure = where + ": " + why;
  console::putLine(failure);
}

// The name under which a COM port's line was given, with its value.
std::string settingName(int n, const std::string& value) {
  // The report quotes the setting as the sysop gave it: "--com1=..." when that option is present,
  // else "DOOR_COM1=...".
  const std::string option = "com" + std::to_string(n);
  if (hasLongOption(option)) return "--" + option + "=" + value;
  return "DOOR_COM" + std::to_string(n) + "=" + value;
}

OpenedLine openLine(int com, const LineChoice& choice) {
  switch (choice.type) {
    case LineChoice::Type::kStdio:
      return openStdioLine(choice);
    case LineChoice::Type::kFd:
      return openFdLine(choice);
    case LineChoice::Type::kTcp:
      return openTcpLine(choice);
    case LineChoice::Type::kListen:
      return openListenLine(choice);
    case LineChoice::Type::kTty:
      return openTtyLine(choice);
    case LineChoice::Type::kPty:
      return openPtyLine(com, choice);
  }
  // Reached only when type holds none of the values above; the text then goes through complain
  // like an opener's own reason.
  return OpenedLine{.failure = "not a line"};
}

// Two descriptors on one file, the null device excepted (a board that
// gives the door nothing on stdin may give a line of nothing too).
bool sameOpenFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  // Device and inode together identify a file, so a dup of stdin matches, and so does a second
  // open of the same terminal path.
  if (first.st_dev != second.st_dev || first.st_ino != second.st_ino) return false;
  struct stat null {};
  return !(S_ISCHR(first.st_mode) && stat("/dev/null", &null) == 0 &&
           first.st_rdev == null.st_rdev);
}

// Whether the device at path is the terminal open on fd.
bool isTerminalOf(const std::string& path, int fd) {
  struct stat device {};
  struct stat open {};
  // Device numbers are compared here, not inodes, so a link or another node for the same terminal
  // matches too.
  return isatty(fd) != 0 && stat(path.c_str(), &device) == 0 && fstat(fd, &open) == 0 &&
         S_ISCHR(device.st_mode) && device.st_rdev == open.st_rdev;
}

}  // namespace

LineBackend* openSerialLine(int index, hw::UartReset& reset) {
  if (index < 0 || index >= hw::kSerialPortCount) return nullptr;
  const int n = index + 1;
  const std::string env = "DOOR_COM" + std::to_string(n);
  const std::string option = "com" + std::to_string(n);
  const auto value = setting(env, option);
  // Unset and empty both mean a port without a line, which is no failure: nothing is reported.
  if (!value || value->empty()) return nullptr;
  return openSerialLine(index, *value, settingName(n, *value), reset);
}

LineBackend* openSerialLine(int index, const std::string& value, const std::string& where,
                            hw::UartReset& reset) {
  if (index < 0 || index >= hw::kSerialPortCount) return nullptr;
  const int n = index + 1;
  std::string problem;
  const auto choice = parseLineChoice(value, &problem);
  if (!choice) {
    complain(index, where, problem);
    return nullptr;
  }
  OpenedLine& port = ports[static_cast<std::size_t>(index)];
  port = openLine(n, *choice);
  // Openers tell of trouble by leaving line null with the reason in failure.
  if (!port.line) {
    complain(index, where, port.failure);
    return nullptr;
  }
  // A reason left from an earlier attempt would otherwise still come out of lineFailure for a line
  // that works.
  failures[static_cast<std::size_t>(index)].clear();
  port.line->setPortNumber(n);
  // Written only on success; after a nullptr the caller's own values still stand.
  reset = port.reset;
  return port.line.get();
}

std::optional<std::string> lineSettingProblem() {
  for (int n = 1; n <= hw::kSerialPortCount; ++n) {
    const std::string env = "DOOR_COM" + std::to_string(n);
    const auto value = setting(env, "com" + std::to_string(n));
    if (!value || value->empty()) continue;
    std::string problem;
    // Parsing opens nothing, so a well-formed setting passes here even if its host or device later
    // turns out to be out of reach.
    if (!parseLineChoice(*value, &problem)) {
      return "COM" + std::to_string(n) + " (" + *value + "): " + problem;
    }
  }
  return std::nullopt;
}

bool callerOnStdio() {
  // Open lines are asked first, since one opened by value has no setting for the loop below to
  // find. The settings then answer for lines that are not open yet.
  for (const OpenedLine& p : ports) {
    if (p.stdio) return true;
  }
  for (int n = 1; n <= hw::kSerialPortCount; ++n) {
    const auto value = setting("DOOR_COM" + std::to_string(n), "com" + std::to_string(n));
    if (!value) continue;
    const auto choice = parseLineChoice(*value);
    if (!choice) continue;
    if (choice->type == LineChoice::Type::kStdio) return true;
    // fd:0, or a copy of the terminal or socket on stdin or stdout.
    if (choice->type == LineChoice::Type::kFd &&
        (sameOpenFile(choice->fd, STDIN_FILENO) || sameOpenFile(choice->fd, STDOUT_FILENO))) {
      return true;
    }
    // The terminal of stdin or stdout by its name.
    if (choice->type == LineChoice::Type::kTty &&
        (isTerminalOf(choice->path, STDIN_FILENO) || isTerminalOf(choice->path, STDOUT_FILENO))) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> awaitedCaller(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return std::nullopt;
  const OpenedLine& port = ports[static_cast<std::size_t>(portIndex)];
  // The awaited text stays in the slot after the caller arrives, so the line's own state decides
  // whether it is still given out.
  if (!port.line || !port.line->waitingForCaller()) return std::nullopt;
  return port.awaited;
}

std::optional<std::int64_t> lineLastProgressMs(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return std::nullopt;
  const OpenedLine& port = ports[static_cast<std::size_t>(portIndex)];
  if (!port.line) return std::nullopt;
  return port.line->lastProgressMs();
}

void setLineSendBound(int portIndex, std::int64_t ms) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return;
  const OpenedLine& port = ports[static_cast<std::size_t>(portIndex)];
  if (port.line) port.line->setSendBoundMs(ms);
}

std::optional<CallerTerminal> probeCaller(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return std::nullopt;
  const OpenedLine& port = ports[static_cast<std::size_t>(portIndex)];
  if (!port.line) return std::nullopt;
  return port.line->probeCaller();
}

std::optional<std::string> lineFailure(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return std::nullopt;
  const std::string& failure = failures[static_cast<std::size_t>(portIndex)];
  if (failure.empty()) return std::nullopt;
  return failure;
}

bool serialLineOpen(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return false;
  return ports[static_cast<std::size_t>(portIndex)].line != nullptr;
}

void closeSerialLine(int index) {
  if (index < 0 || index >= hw::kSerialPortCount) return;
  OpenedLine& port = ports[static_cast<std::size_t>(index)];
  // The modes go back first: restoring needs the descriptors open, and the line that uses them
  // goes next.
  for (const int fd : port.terminals) restoreTerminalMode(fd);
  // The listener must go before the line, because a pty's PeerOpenWatch holds a reference to the
  // line and asks it for its state whenever its descriptor is wanted.
  port.listener.reset();
  port.line.reset();
  // This also clears stdio, awaited and terminals, so a second close finds nothing to restore.
  port = OpenedLine{};
}

}  // namespace platform::host
