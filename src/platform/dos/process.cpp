#include "platform/dos/process.h"

#include "platform/hw/clock.h"

namespace platform::dos {
namespace {

std::vector<std::string>& programArguments() {
  static std::vector<std::string> words;
  return words;
}

}  // namespace

void setArguments(int argc, const char* const* argv) {
  std::vector<std::string>& words = programArguments();
  words.clear();
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] != nullptr) words.emplace_back(argv[i]);
  }
}

// The reference stays valid, but setArguments replaces the words behind it.
const std::vector<std::string>& arguments() {
  return programArguments();
}

// Reads the clock separately from date, so a pair of calls around midnight may straddle two days.
TimeOfDay timeOfDay() {
  const hw::LocalDateTime now = hw::localNow();
  return {
      .hour = now.hour, .minute = now.minute, .second = now.second, .hundredths = now.hundredths};
}

Date date() {
  const hw::LocalDateTime now = hw::localNow();
  return {.year = now.year, .month = now.month, .day = now.day, .dayOfWeek = now.dayOfWeek};
}

}  // namespace platform::dos
