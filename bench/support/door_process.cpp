/*
 * Forks a child that sets up its descriptors, directory and environment and then execs the door;
 * the public functions differ in the DOOR_COM1 setting, the line and where stderr goes. The parent
 * gets the pid back without waiting, and a failed chdir or exec shows up later as exit status 127.
 */
#include "support/door_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace bench_support {

namespace {

// line: the descriptor that becomes 3, or -1; errors: stderr, or -1.
pid_t startDoor(const char* program, const std::filesystem::path& board, const char* com1, int line,
                int errors) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    // Done before /dev/null is opened, since that open could be given descriptor 3, which this
    // dup2 would then replace.
    if (line >= 0) ::dup2(line, 3);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(errors >= 0 ? errors : null, 2);
    if (::chdir(board.c_str()) != 0) ::_exit(127);
    ::unsetenv("PCEXPRESS");
    ::setenv("DOOR_COM1", com1, 1);
    std::vector<std::string> words;
    if (const char* under = std::getenv("KORVALI_BENCH_DOOR_UNDER")) {
      std::istringstream in(under);
      for (std::string word; in >> word;) words.push_back(word);
    }
    words.emplace_back(program);
    std::vector<char*> argv;
    // The pointers are taken once words is complete, because a vector that grows can move its
    // strings.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

pid_t startDoorOnHandedLine(const char* program, const std::filesystem::path& board, int line) {
  return startDoor(program, board, "fd:3", line, -1);
}

pid_t startDoorOnHandedLine(const char* program, const std::filesystem::path& board, int line,
                            const char* setting) {
  return startDoor(program, board, setting, line, -1);
}

pid_t startDoorOnItsOwnPty(const char* program, const std::filesystem::path& board, int errors) {
  return startDoor(program, board, "pty", -1, errors);
}

}  // namespace bench_support
