#pragma once
// Whether a Unix-domain socket's place can be trusted: whether anyone but
// this user (and root) could have made the socket or could swap it, or a
// directory on the way to it. Both ends of the sysop's console ask before
// they trust the other.

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::host {

// The directory and every directory above it (links resolved) up to "/":
// each must belong to uid or root and be writable by no one else, unless
// it is sticky (as /tmp is: others cannot rename or remove what they do
// not own there, and the entry on the way belongs to uid or root). What
// is wrong, in words for the sysop, or nothing.
std::optional<std::string> untrustedDirectory(const std::string& directory, uid_t uid);

// The socket file itself (a socket, not a link, belonging to uid or
// root) and every directory above it, as above.
std::optional<std::string> untrustedSocket(const std::string& path, uid_t uid);

}  // namespace platform::host
