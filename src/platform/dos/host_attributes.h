#pragma once
// The DOS attributes of a host entry, shared by find first and the
// get-attributes call so that both describe an entry alike.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dos {

// Nothing for an entry that is neither a file nor a directory (devices,
// pipes, sockets, dangling links), or that is no longer there.
std::optional<std::uint8_t> hostAttributes(const std::string& path, std::string_view name,
                                           const struct stat& info);

}  // namespace platform::dos
