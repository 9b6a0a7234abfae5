// A caller over a real SSH session, as the README's forced command takes
// one: a throwaway sshd on a loopback port with its own host key, config
// and authorized_keys, started by the test as the current user, and
// `ssh -tt` as the caller on a terminal of the test's. sshd gives the door
// its pty cooked; the door has to make it raw itself.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/remote_line.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace remote_test {
namespace {

using wall_test::Liner;

constexpr std::string_view kQuestion = "Do You Want To Add A Liner?";
const std::filesystem::path kSshd = "/usr/sbin/sshd";
const std::filesystem::path kSsh = "/usr/bin/ssh";
const std::filesystem::path kKeygen = "/usr/bin/ssh-keygen";
// Where sshd running as root insists on its privilege separation.
const std::filesystem::path kPrivsepDir = "/run/sshd";

// sshd hands the session's pty to the user with the group tty; not
// running as root it can only do so when the pty has that group already
// (devpts mounted with gid=5, as Debian does) or the user is in it. Why
// it cannot here, or nothing.
std::string whyNoSessionPty() {
  const group* tty = ::getgrnam("tty");
  if (tty == nullptr) return {};
  const auto [master, slave] = openPty(PtyMode::kTerminal);
  struct stat info {};
  const bool known = ::fstat(slave, &info) == 0;
  ::close(master);
  ::close(slave);
  if (!known || info.st_gid == tty->gr_gid) return {};
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == tty->gr_gid) return {};
  }
  return "a new pty here has the group " + std::to_string(info.st_gid) + ", not tty (" +
         std::to_string(tty->gr_gid) +
         "), and sshd not running as root cannot change it (devpts mounted without gid=" +
         std::to_string(tty->gr_gid) + ")";
}

class SshCaller : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& program : {kSshd, kSsh, kKeygen}) {
      if (!std::filesystem::exists(program)) {
        GTEST_SKIP() << program << " is missing (scripts/install-deps.sh --tests installs it)";
      }
    }
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    user = me->pw_name;
    const std::string shell = me->pw_shell;
    // sshd runs the forced command with the user's shell.
    if (shell.ends_with("nologin") || shell.ends_with("false")) {
      GTEST_SKIP() << "user " << user << " has the shell " << shell << ", which runs no command";
    }
    if (::geteuid() != 0) {
      if (const std::string why = whyNoSessionPty(); !why.empty()) GTEST_SKIP() << why;
    }
    if (::geteuid() == 0 && !std::filesystem::exists(kPrivsepDir)) {
      // What the Debian package's service makes at boot; a container that
      // never started the service lacks it.
      std::error_code error;
      std::filesystem::create_directory(kPrivsepDir, error);
      ::chmod(kPrivsepDir.c_str(), 0755);
      if (error) GTEST_SKIP() << "sshd as root needs " << kPrivsepDir << ": " << error.message();
    }
    prepareRemoteBoard(board);
    makeKeys();
    startSshd();
  }

  void makeKeys() {
    for (const char* name : {"host_key", "caller_key"}) {
      const auto r = test_support::runProgram(
          kKeygen, {"-q", "-t", "ed25519", "-N", "", "-f", (keys.path() / name).string()});
      ASSERT_EQ(r.status.code, 0) << r.err;
    }
    const std::string boardDir = board.dir.path().string();
    const std::string korvali = test_support::builtProgram("src/app/korvali").string();
    // The README's forced command, with the board's directory.
    const std::string command = "cd " + boardDir + " && PCEXPRESS=" + boardDir +
                                " DOOR_COM1=" + lineSetting + " " + korvali + " -N0";
    const std::string publicKey = keys.read("caller_key.pub");
    keys.write("authorized_keys", "command=\"" + command + "\" " + publicKey);
  }

  void startSshd() {
    port = freeTcpPort();
    const std::string dir = keys.path().string();
    // Its own keys and files only; no PAM, so that it runs as any user.
    const std::string config = "Port " + std::to_string(port) + "\n" +
                               "ListenAddress 127.0.0.1\n"
                               "HostKey " +
                               dir + "/host_key\n" + "AuthorizedKeysFile " + dir +
                               "/authorized_keys\n" +
                               "PidFile none\n"
                               "UsePAM no\n"
                               "StrictModes no\n"
                               "PasswordAuthentication no\n"
                               "KbdInteractiveAuthentication no\n"
                               "PubkeyAuthentication yes\n"
                               "PermitRootLogin prohibit-password\n"
                               "PrintMotd no\n"
                               "PrintLastLog no\n"
                               "LogLevel ERROR\n";
    keys.write("sshd_config", config);
    sshd = std::make_unique<Door>(
        board, DoorOptions{.args = {"-D", "-e", "-f", dir + "/sshd_config"}, .program = kSshd});
    const int probe = connectWithRetry(port, *sshd, Milliseconds(10000));
    ASSERT_GE(probe, 0) << "sshd did not listen: " << sshd->errorOutput();
    ::close(probe);
  }

  // `ssh -tt` to the board, on the terminal given.
  std::unique_ptr<Door> startSsh(int sshTerminal) {
    return std::make_unique<Door>(
        board, DoorOptions{.env = {"TERM=xterm"},
                           .descriptors = {{0, sshTerminal}, {1, sshTerminal}, {2, sshTerminal}},
                           .args = {"-tt",
                                    "-F",
                                    "/dev/null",
                                    "-i",
                                    (keys.path() / "caller_key").string(),
                                    "-p",
                                    std::to_string(port),
                                    "-o",
                                    "StrictHostKeyChecking=no",
                                    "-o",
                                    "UserKnownHostsFile=/dev/null",
                                    "-o",
                                    "GlobalKnownHostsFile=/dev/null",
                                    "-o",
                                    "BatchMode=yes",
                                    "-o",
                                    "IdentitiesOnly=yes",
                                    "-o",
                                    "LogLevel=ERROR",
                                    user + "@127.0.0.1"},
                           .controllingTerminal = true,
                           .program = kSsh});
  }

  // The line setting in the forced command.
  std::string lineSetting = "stdio,utf8";
  wall_test::WallBoard board;
  test_support::TempDir keys;
  std::string user;
  int port = 0;
  std::unique_ptr<Door> sshd;
};

TEST_F(SshCaller, TypesALinerOnTheSessionsPty) {
  // The caller's own terminal, which ssh makes raw, as it does on a desk.
  const auto [callerEnd, sshTerminal] = openPty(PtyMode::kTerminal);
  auto sshProcess = startSsh(sshTerminal);
  Door& ssh = *sshProcess;
  ::close(sshTerminal);
  CallerEnd caller(callerEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
  ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(15000)))
      << caller.received() << sshd->errorOutput();
  // "Y" alone, with no Enter, opens the liner's field.
  ASSERT_TRUE(caller.send("Y"));
  ASSERT_TRUE(caller.pumpUntil([&] { return caller.rowOf(kQuestion) == 0; }, Milliseconds(5000)))
      << caller.screen().text();
  // Ctrl-C reaches the door as a key (its line editor drops it) and does
  // not end the call; Enter ends the liner.
  ASSERT_TRUE(caller.send("by ssh\x03!\r"));
  ASSERT_TRUE(caller.waitForText("Anonymous", Milliseconds(5000))) << caller.screen().text();
  ASSERT_TRUE(caller.send("n"));
  ASSERT_TRUE(caller.waitForText("Thanx For Using", Milliseconds(5000))) << caller.screen().text();
  // ssh ends with the door's exit code.
  EXPECT_EQ(ssh.wait(Milliseconds(10000)).code, 0) << sshd->errorOutput();
  EXPECT_EQ(board.wall().back(), (Liner{"Bobby ", "by ssh!", 1}));
}

// The same session with the line finding out the caller's charset: the
// ssh client's UTF-8 terminal gets the frame as box drawing.
class SshAutoCaller : public SshCaller {
 protected:
  SshAutoCaller() { lineSetting = "stdio,auto"; }
};

TEST_F(SshAutoCaller, GetsTheFrameAsUnicodeAndTypesALiner) {
  const auto [callerEnd, sshTerminal] = openPty(PtyMode::kTerminal);
  auto ssh = startSsh(sshTerminal);
  ::close(sshTerminal);
  CallerEnd caller(callerEnd, TelnetClient::kOff, test_support::Charset::kUtf8);
  ASSERT_TRUE(caller.waitForText(kQuestion, Milliseconds(15000)))
      << caller.received() << sshd->errorOutput();
  caller.pump(Milliseconds(200));
  EXPECT_EQ(
      caller.screen().screenText(2), "┌" +
                                         [] {
                                           std::string rule;
                                           for (int i = 0; i < 77; ++i) rule += "─";
                                           return rule;
                                         }() +
                                         "┐")
      << caller.screen().text();
  EXPECT_EQ(caller.received().find("\xc4\xc4"), std::string::npos);
  ASSERT_TRUE(caller.send("Y"));
  ASSERT_TRUE(caller.pumpUntil([&] { return caller.rowOf(kQuestion) == 0; }, Milliseconds(5000)));
  ASSERT_TRUE(caller.send("auto by ssh\r"));
  ASSERT_TRUE(caller.waitForText("Anonymous", Milliseconds(5000))) << caller.screen().text();
  ASSERT_TRUE(caller.send("n"));
  ASSERT_TRUE(caller.waitForText("Thanx For Using", Milliseconds(5000))) << caller.screen().text();
  EXPECT_EQ(ssh->wait(Milliseconds(10000)).code, 0) << sshd->errorOutput();
  EXPECT_EQ(board.wall().back(), (Liner{"Bobby ", "auto by ssh", 1}));
}

}  // namespace
}  // namespace remote_test
