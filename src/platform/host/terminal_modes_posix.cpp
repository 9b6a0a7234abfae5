#include "platform/host/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace platform::host {
namespace {

struct SavedMode {
  int fd = -1;
  termios mode{};
  int when = TCSAFLUSH;  // tcsetattr's action for giving the mode back
};

// Plain arrays, so the signal handler touches nothing that allocates.
std::array<SavedMode, 8> savedModes;
volatile std::sig_atomic_t savedCount = 0;
int resetFd = -1;
std::array<char, 128> resetBytes{};
std::size_t resetLength = 0;

// Every catchable signal whose default ends the process and that the
// program does not turn into an orderly end through the exit chain.
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT,
                                      SIGQUIT, SIGTRAP, SIGSYS,  SIGXCPU,   SIGXFSZ,
                                      SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
std::array<struct sigaction, kFatalSignals.size()> previousActions{};
volatile FatalSignalCleanup fatalCleanup = nullptr;

extern "C" void restoreOnFatalSignal(int signalNumber) {
  restoreTerminals();
  if (const FatalSignalCleanup cleanup = fatalCleanup; cleanup != nullptr) cleanup();
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signalNumber) sigaction(signalNumber, &previousActions[i], nullptr);
  }
  raise(signalNumber);
}

}  // namespace

bool rememberTerminalMode(int fd, TerminalUse use) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  for (int i = 0; i < savedCount; ++i) {
    if (savedModes[static_cast<std::size_t>(i)].fd == fd) return true;
  }
  if (savedCount == static_cast<int>(savedModes.size())) return false;
  savedModes[static_cast<std::size_t>(savedCount)] =
      SavedMode{fd, mode, use == TerminalUse::kLine ? TCSANOW : TCSAFLUSH};
  savedCount = savedCount + 1;
  installFatalSignalRestore();
  return true;
}

bool enterRawMode(int fd) {
  if (!rememberTerminalMode(fd)) return false;
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  termios raw = mode;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSAFLUSH, &raw) == 0;
}

void restoreTerminalMode(int fd) {
  for (int i = savedCount; i-- > 0;) {
    SavedMode& saved = savedModes[static_cast<std::size_t>(i)];
    if (saved.fd != fd) continue;
    tcsetattr(saved.fd, saved.when, &saved.mode);
    saved.fd = -1;  // a slot of its own, never used again
  }
}

void restoreTerminals() {
  if (resetFd >= 0 && resetLength > 0) {
    [[maybe_unused]] const ssize_t ignored = write(resetFd, resetBytes.data(), resetLength);
  }
  // Latest first: of two descriptors on one terminal, the first remembered
  // holds the mode it had before the program.
  for (int i = savedCount; i-- > 0;) {
    const SavedMode& saved = savedModes[static_cast<std::size_t>(i)];
    if (saved.fd >= 0) tcsetattr(saved.fd, saved.when, &saved.mode);
  }
}

void setEmergencyReset(int fd, std::string_view bytes) {
  resetLength = 0;
  resetFd = fd;
  const std::size_t n = std::min(bytes.size(), resetBytes.size() - 1);
  if (n > 0) std::memcpy(resetBytes.data(), bytes.data(), n);
  resetLength = n;
}

void setFatalSignalCleanup(FatalSignalCleanup cleanup) {
  fatalCleanup = cleanup;
}

void installFatalSignalRestore() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = restoreOnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &action, &previousActions[i]);
    // An ignored signal does not end the program: it stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) {
      sigaction(kFatalSignals[i], &previousActions[i], nullptr);
    }
  }
}

}  // namespace platform::host
