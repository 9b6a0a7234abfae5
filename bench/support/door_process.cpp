/*
 * Forks a child that rearranges its descriptors, directory and environment before exec replaces
 * it; a failed chdir or exec reaches the parent as exit status 127.
 */
#include "support/door_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace bench_support {

pid_t startDoorOnHandedLine(const char* program, const std::filesystem::path& board, int line) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(line, 3);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(board.c_str()) != 0) ::_exit(127);
    ::unsetenv("PCEXPRESS");
    ::setenv("DOOR_COM1", "fd:3", 1);
    std::vector<std::string> words;
    if (const char* under = std::getenv("KORVALI_BENCH_DOOR_UNDER")) {
      std::istringstream in(under);
      for (std::string word; in >> word;) words.push_back(word);
    }
    words.emplace_back(program);
    std::vector<char*> argv;
    // argv points into the strings of words, so it is filled after the last word is added: growing
    // the vector could move them.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace bench_support
