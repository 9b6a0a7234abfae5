#pragma once
// The door's send command against a real receiver: rz on a pty whose other
// end is the caller's line of this process (virtual 16550A, the UART
// driver, the host line backend), with the host clock.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/line_backend.h"
#include "serial/port_record.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "zmodem/random_bytes.h"

namespace zmodem_test {

struct RzOptions {
  std::vector<std::string> args;  // besides "-y"
  platform::host::Utf8 utf8 = platform::host::Utf8::kOff;
};

class RzLine {
 public:
  explicit RzLine(const RzOptions& options = {});
  ~RzLine();
  RzLine(const RzLine&) = delete;
  RzLine& operator=(const RzLine&) = delete;

  // Where the files to send are written, and where rz puts what it gets.
  const std::filesystem::path& outbox() const { return outbox_; }
  const std::filesystem::path& inbox() const { return inbox_; }
  void writeFile(const std::string& name, const std::string& bytes) const;
  std::string received(const std::string& name) const;

  // rz's exit status and what it said, once it has ended.
  test_support::ExitStatus waitForRz();
  std::string rzMessages() const;

  serial::PortRecord* port() const { return port_; }

 private:
  test_support::TempDir dir_;
  std::filesystem::path outbox_;
  std::filesystem::path inbox_;
  std::unique_ptr<test_support::ChildProcess> rz_;
  std::unique_ptr<platform::host::LineBackend> line_;
  int deliveryHook_ = -1;
  serial::PortRecord* port_ = nullptr;
  std::string messages_;
};

}  // namespace zmodem_test
