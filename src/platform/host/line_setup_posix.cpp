/*
 * Turns each COM port's setting into an open host line and keeps it in one table, indexed from 0,
 * which the other calls consult. A value comes from the settings or straight from the machine, is
 * parsed into a choice, and goes to the opener for its type. Success is judged by whether the
 * table entry holds a line; a failed opening leaves a reason and no line, so later queries treat
 * that port as having none. The pointer handed out is borrowed from the table and dies with
 * closeSerialLine.
 */
#include "platform/host/line_setup.h"

#include <array>
#include <cstdio>

#include "platform/host/line_open.h"
#include "platform/host/settings.h"
#include "platform/hw/machine.h"

namespace platform::host {
namespace {

// Owns the lines and their listeners. An entry without a line counts as a closed port, whatever
// its other fields hold.
std::array<OpenedLine, hw::kSerialPortCount> ports;

void complain(int n, const std::string& value, const char* why) {
  std::fprintf(stderr, "korvali: COM%d (%s): %s\n", n, value.c_str(), why);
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
  // Reached only by a type value outside the cases above; the missing line makes openSerialLine
  // report it.
  return OpenedLine{.failure = "not a line"};
}

}  // namespace

LineBackend* openSerialLine(int index, hw::UartReset& reset) {
  if (index < 0 || index >= hw::kSerialPortCount) return nullptr;
  const int n = index + 1;
  const std::string env = "DOOR_COM" + std::to_string(n);
  const std::string option = "com" + std::to_string(n);
  const auto value = setting(env, option);
  // An empty value means no line and is passed over silently, unlike a value that does not parse.
  if (!value || value->empty()) return nullptr;
  return openSerialLine(index, *value, reset);
}

LineBackend* openSerialLine(int index, const std::string& value, hw::UartReset& reset) {
  if (index < 0 || index >= hw::kSerialPortCount) return nullptr;
  const int n = index + 1;
  std::string problem;
  const auto choice = parseLineChoice(value, &problem);
  if (!choice) {
    complain(n, value, problem.c_str());
    return nullptr;
  }
  OpenedLine& port = ports[static_cast<std::size_t>(index)];
  port = openLine(n, *choice);
  // The entry has already been replaced here, so after a failure the port is without a line; reset
  // keeps what the machine put in it.
  if (!port.line) {
    complain(n, value, port.failure.c_str());
    return nullptr;
  }
  reset = port.reset;
  return port.line.get();
}

std::optional<std::string> lineSettingProblem() {
  for (int n = 1; n <= hw::kSerialPortCount; ++n) {
    const std::string env = "DOOR_COM" + std::to_string(n);
    const auto value = setting(env, "com" + std::to_string(n));
    if (!value || value->empty()) continue;
    std::string problem;
    if (!parseLineChoice(*value, &problem)) {
      return "COM" + std::to_string(n) + " (" + *value + "): " + problem;
    }
  }
  return std::nullopt;
}

// Asks the open lines first, since a line opened by value may appear in no setting, then the
// settings, which answer before any line is opened.
bool callerOnStdio() {
  for (const OpenedLine& p : ports) {
    if (p.stdio) return true;
  }
  for (int n = 1; n <= hw::kSerialPortCount; ++n) {
    const auto value = setting("DOOR_COM" + std::to_string(n), "com" + std::to_string(n));
    if (!value) continue;
    const auto choice = parseLineChoice(*value);
    if (choice && choice->type == LineChoice::Type::kStdio) return true;
  }
  return false;
}

std::optional<std::string> awaitedCaller(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return std::nullopt;
  const OpenedLine& port = ports[static_cast<std::size_t>(portIndex)];
  // The awaited text stays in the entry after the caller has come, so the line's own waiting flag
  // decides whether it still counts.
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

bool serialLineOpen(int portIndex) {
  if (portIndex < 0 || portIndex >= hw::kSerialPortCount) return false;
  return ports[static_cast<std::size_t>(portIndex)].line != nullptr;
}

void closeSerialLine(int index) {
  if (index < 0 || index >= hw::kSerialPortCount) return;
  OpenedLine& port = ports[static_cast<std::size_t>(index)];
  // The listener goes first because it refers to the line and could otherwise be left pointing at
  // a destroyed one.
  port.listener.reset();
  port.line.reset();
  // Clears what remains, notably stdio, which would keep callerOnStdio answering true for a closed
  // port.
  port = OpenedLine{};
}

}  // namespace platform::host
