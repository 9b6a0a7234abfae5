// The console socket file: made with mode 0600 only where no one else can
// plant or swap it, and removed only while it is still the one made.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/host/console_server.h"
#include "support/temp_dir.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// Uses lstat so that a symbolic link reports its own mode. One refusal case plants a link whose
// target doesn't exist, and stat would fail on it. If the path is missing, the test records a
// failure and the result is 0.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode;
}

// A socket someone listens on at path (closed by the caller).
int listenAt(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short, so the path stays terminated; a
  // longer one would be cut without notice.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, 1), 0);
  return fd;
}

// The socket sits two levels down, in board under the scratch directory, so a test can loosen the
// mode of the socket's directory or of that directory's parent separately.
class ConsoleSocketFile : public testing::Test {
 protected:
  // Also called by hand for each refusal case, so it must work whether or not board exists.
  // Setting the mode explicitly gives 0700 whatever the umask.
  void SetUp() override {
    dir = scratch / "board";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::owner_all);
    path = dir / "door.sock";
  }
  test_support::TempDir scratch;
  fs::path dir;
  fs::path path;
};

TEST_F(ConsoleSocketFile, IsMadeWithMode0600AndRemovedAtClose) {
  ::umask(0);  // the door's umask must not widen it
  ConsoleSocket socket = openConsoleSocket(path.string());
  ::umask(022);
  ASSERT_GE(socket.fd, 0) << socket.error;
  EXPECT_TRUE(S_ISSOCK(modeOf(path)));
  EXPECT_EQ(modeOf(path) & 0777, 0600u);
  closeConsoleSocket(path.string(), socket);
  EXPECT_EQ(socket.fd, -1);
  // symlink_status looks at the name itself, so even a dangling link left there would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST_F(ConsoleSocketFile, CloseLeavesAFileThatReplacedItsSocket) {
  ConsoleSocket socket = openConsoleSocket(path.string());
  ASSERT_GE(socket.fd, 0) << socket.error;
  // The name is the same afterwards but the file behind it is not, so a close that went by path
  // alone would delete the new file.
  fs::remove(path);
  scratch.write("board/door.sock", "someone else's");
  closeConsoleSocket(path.string(), socket);
  EXPECT_EQ(scratch.read("board/door.sock"), "someone else's");
}

TEST_F(ConsoleSocketFile, StickyWorldWritableParentIsTrustedAsTmpIs) {
  // Mode 1777: with the sticky bit, other users can add entries but can't rename or remove board,
  // which they don't own.
  fs::permissions(scratch.path(), fs::perms::all | fs::perms::sticky_bit);
  ConsoleSocket socket = openConsoleSocket(path.string());
  // EXPECT rather than ASSERT, so the mode is restored below even when the open fails.
  EXPECT_GE(socket.fd, 0) << socket.error;
  closeConsoleSocket(path.string(), socket);
  fs::permissions(scratch.path(), fs::perms::owner_all);
}

TEST_F(ConsoleSocketFile, StaleSocketIsReplaced) {
  ::close(listenAt(path));  // a door killed outright left it
  ConsoleSocket socket = openConsoleSocket(path.string());
  ASSERT_GE(socket.fd, 0) << socket.error;
  closeConsoleSocket(path.string(), socket);
}

TEST_F(ConsoleSocketFile, RefusesPathsOthersCouldTamperWith) {
  struct Case {
    const char* what;
    // Sets up one obstacle. Only the listening case fills in listener; it stays -1 in the others.
    void (*prepare)(const fs::path& dir, const fs::path& path, int& listener);
    const char* says;
  };
  const Case cases[] = {
      {"group-writable directory",
       [](const fs::path& d, const fs::path&, int&) {
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_write);
       },
       "writable by no one else"},
      {"world-writable directory",
       [](const fs::path& d, const fs::path&, int&) {
         fs::permissions(d, fs::perms::owner_all | fs::perms::others_all);
       },
       "writable by no one else"},
      {"a regular file in the way",
       [](const fs::path&, const fs::path& p, int&) { std::fclose(std::fopen(p.c_str(), "w")); },
       "not a socket"},
      {"a symbolic link in the way",
       [](const fs::path& d, const fs::path& p, int&) { fs::create_symlink(d / "elsewhere", p); },
       "not a socket"},
      {"another door listening there",
       [](const fs::path&, const fs::path& p, int& listener) { listener = listenAt(p); },
       "another program"},
      {"no such directory", [](const fs::path& d, const fs::path&, int&) { fs::remove_all(d); },
       "no directory"},
      // Whoever may write to the parent can swap the door's own directory.
      {"its own directory under a world-writable parent that is not sticky",
       [](const fs::path& d, const fs::path&, int&) {
         // Board itself keeps 0700 here; only the scratch directory above it is opened up, to
         // 0777.
         fs::permissions(d.parent_path(), fs::perms::all);
       },
       "others may write to the directory"},
      {"its own directory under a group-writable parent",
       [](const fs::path& d, const fs::path&, int&) {
         fs::permissions(d.parent_path(), fs::perms::owner_all | fs::perms::group_write);
       },
       "others may write to the directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    int listener = -1;
    c.prepare(dir, path, listener);
    // 0 stands for nothing at the path. An existing file can't give 0, since its mode includes the
    // file type bits.
    const auto before = fs::exists(fs::symlink_status(path)) ? modeOf(path) : 0;
    ConsoleSocket socket = openConsoleSocket(path.string());
    EXPECT_EQ(socket.fd, -1);
    EXPECT_NE(socket.error.find(c.says), std::string::npos) << socket.error;
    if (before != 0) EXPECT_EQ(modeOf(path), before);  // left as it was
    if (listener >= 0) ::close(listener);
    // Undoes the parent cases; a loosened parent would otherwise carry over into the cases that
    // follow.
    fs::permissions(scratch.path(), fs::perms::owner_all);
    fs::remove_all(dir);
  }
  // The name alone is 120 characters, more than the 108 bytes Linux gives sun_path. The loop has
  // already removed dir, so the length must be reported ahead of the missing directory.
  ConsoleSocket tooLong = openConsoleSocket((dir / std::string(120, 'x')).string());
  EXPECT_EQ(tooLong.fd, -1);
  EXPECT_NE(tooLong.error.find("longer than"), std::string::npos) << tooLong.error;
}

}  // namespace
}  // namespace platform::host
