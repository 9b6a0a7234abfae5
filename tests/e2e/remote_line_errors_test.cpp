// A caller's line that cannot be set up: the door says which setting named
// it and why the system refused, then fails to open the port as on a PC
// without the card.

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/remote_line.h"

namespace remote_test {
namespace {

constexpr int kNoUartExit = 8906 % 256;

class LineErrors : public testing::Test {
 protected:
  void SetUp() override { prepareRemoteBoard(board); }

  // The door's console transcript (stdout) and stderr together.
  std::string run(const std::vector<std::string>& args, const test_support::Environment& env,
                  int& code) {
    const auto result =
        test_support::runProgram(test_support::builtProgram("src/app/korvali"), args, env,
                                 board.dir.path(), "", Milliseconds(10000));
    code = result.status.code;
    return result.out + result.err;
  }

  wall_test::WallBoard board;
};

// What the system says when the name cannot be looked up, as the test's
// own resolver finds it (no network is "temporary failure" rather than
// "not known").
std::string lookUpFailure(const std::string& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = ::getaddrinfo(host.c_str(), "23", &hints, &found);
  if (error == 0) {
    ::freeaddrinfo(found);
    return {};
  }
  return ::gai_strerror(error);
}

TEST_F(LineErrors, EachNamesTheSettingAndTheSystemsReason) {
  // A port in use: held by a listening socket of the test.
  const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  ASSERT_EQ(::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string busyPort = std::to_string(ntohs(address.sin_port));
  const std::string refusedPort = std::to_string(freeTcpPort());
  const std::string missing = (board.dir.path() / "ttyS9").string();
  const std::string unknownHost = "no-such-host.invalid";
  ASSERT_FALSE(lookUpFailure(unknownHost).empty());

  struct Case {
    std::string setting;  // "DOOR_COM1=..." or "--com1=..."
    std::string expected;
  };
  const Case cases[] = {
      {"DOOR_COM1=tty:" + missing,
       "DOOR_COM1=tty:" + missing + ": cannot open " + missing + ": " + std::strerror(ENOENT)},
      {"--com1=tty:/dev/null",
       "--com1=tty:/dev/null: cannot open /dev/null: " + std::string(std::strerror(ENOTTY))},
      {"--com1=listen:127.0.0.1:" + busyPort, "--com1=listen:127.0.0.1:" + busyPort +
                                                  ": cannot listen on 127.0.0.1:" + busyPort +
                                                  ": " + std::strerror(EADDRINUSE)},
      {"DOOR_COM1=tcp:127.0.0.1:" + refusedPort + ",telnet",
       "DOOR_COM1=tcp:127.0.0.1:" + refusedPort + ",telnet: cannot connect to 127.0.0.1:" +
           refusedPort + ": " + std::strerror(ECONNREFUSED)},
      {"DOOR_COM1=tcp:" + unknownHost + ":23", "DOOR_COM1=tcp:" + unknownHost +
                                                   ":23: cannot connect to " + unknownHost +
                                                   ":23: " + lookUpFailure(unknownHost)},
      {"DOOR_COM1=fd:9",
       "DOOR_COM1=fd:9: descriptor 9 is not open: " + std::string(std::strerror(EBADF))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const bool option = c.setting.starts_with("--");
    int code = -1;
    const std::string out =
        run(option ? std::vector<std::string>{c.setting} : std::vector<std::string>{},
            option ? test_support::Environment{"PCEXPRESS", "DOOR_COM1"}
                   : test_support::Environment{"PCEXPRESS", c.setting},
            code);
    EXPECT_EQ(code, kNoUartExit) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_NE(out.find("Failed to open port..."), std::string::npos) << out;
  }
  ::close(busy);
}

TEST_F(LineErrors, SerialDeviceWithoutPermission) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    // The board belongs to the door's user; the device does not.
    for (const auto& entry : std::filesystem::directory_iterator(board.dir.path())) {
      ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(board.dir.path().c_str(), kNobody, kNobody), 0);
  }
  const auto device = board.dir.path() / "ttyS1";
  board.dir.write("ttyS1", "");
  ASSERT_EQ(::chmod(device.c_str(), 0), 0);
  const test_support::Environment env{"PCEXPRESS", "DOOR_COM1=tty:" + device.string()};
  const auto korvali = test_support::builtProgram("src/app/korvali");
  test_support::ProgramResult result;
  if (::geteuid() == 0) {
    // Root opens any device: the door runs as nobody, as a board's door
    // user outside the dialout group would.
    result = test_support::runProgram(
        "/usr/bin/setpriv",
        {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
         "--clear-groups", korvali.string()},
        env, board.dir.path());
  } else {
    result = test_support::runProgram(korvali, {}, env, board.dir.path());
  }
  const std::string out = result.out + result.err;
  EXPECT_EQ(result.status.code, kNoUartExit) << out;
  EXPECT_NE(out.find("DOOR_COM1=tty:" + device.string() + ": cannot open " + device.string() +
                     ": " + std::strerror(EACCES)),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace remote_test
