#pragma once
// A stored-message area on the host: a directory of "N.msg" files, where
// 1.msg is the tosser's highwater mark and is never written or read as a
// post; any other file in the directory is not a message.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ibol {

// The numbers of the messages in dir, ascending; 1.msg and names that are
// not a number of at most nine digits and ".msg" (lower case, as the tosser
// wants them) are left out.
// Empty with problem set when the directory cannot be read.
std::vector<std::uint32_t> listMessages(const std::filesystem::path& dir, std::string& problem);

// A message file's bytes, at most limit + 1 of them (so that a larger file
// shows as one); nothing with problem set when it cannot be read.
std::optional<std::vector<std::uint8_t>> readMessageFile(const std::filesystem::path& path,
                                                         std::size_t limit, std::string& problem);

// Writes bytes as a new message numbered after every one in dir (at least
// 2), created exclusively and flushed; its number, or 0 with problem set.
std::uint32_t writeNewMessage(const std::filesystem::path& dir, std::string_view bytes,
                              std::string& problem);

// A file's text, at most limit bytes; nothing when it does not exist.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::size_t limit,
                                         std::string& problem);

// An exclusive lock on a file of its own, held while the object lives, so
// that one export or import runs at a time; waited for up to 10 s.
class RunLock {
 public:
  explicit RunLock(const std::filesystem::path& path);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace ibol
