/*
 * One process-wide map of entries set by the program lies over the host's environment; lookups try
 * the map first and return copies.
 */
#include "platform/dos/environment.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace platform::dos {
namespace {

// std::less<> lets find take a string_view without building a string.
std::map<std::string, std::string, std::less<>>& entries() {
  static std::map<std::string, std::string, std::less<>> block;
  return block;
}

bool validName(std::string_view name) {
  // getenv stops at a NUL, so "A\0B" would otherwise find the host's A.
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> environment(std::string_view name) {
  if (!validName(name)) return std::nullopt;
  if (const auto it = entries().find(name); it != entries().end()) return it->second;
  // getenv needs a terminated string, which a view need not be.
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void setEnvironmentEntry(std::string_view name, std::string value) {
  if (!validName(name)) return;
  entries().insert_or_assign(std::string(name), std::move(value));
}

void resetEnvironment() {
  entries().clear();
}

}  // namespace platform::dos
