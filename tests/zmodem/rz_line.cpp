/*
 * Starts rz on the slave side of a pty and connects the master side, through a line backend and a
 * virtual 16550A, to the serial port that the door uses as its caller's line. The constructor
 * builds this from the pty upwards and the destructor takes it down again, since much of the state
 * is global to the process. Data moves while the host is polled, so waiting for rz has to poll
 * too.
 */
#include "zmodem/rz_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/host_caller_line.h"
#include "app/machine.h"
#include "door/io/caller_line.h"
#include "door/io/caller_port.h"
#include "door/session/door_session.h"
#include "platform/bios/idle.h"
#include "platform/cpu/interrupts.h"
#include "platform/host/poll.h"
#include "platform/hw/clock.h"
#include "platform/hw/machine.h"
#include "serial/port.h"
#include "serial/uart_driver.h"

namespace zmodem_test {

RzLine::RzLine(const RzOptions& options) : outbox_(dir_ / "out"), inbox_(dir_ / "in") {
  std::filesystem::create_directories(outbox_);
  std::filesystem::create_directories(inbox_);
  platform::hw::useHostClock();
  platform::bios::installIdleService(platform::host::pollOnce);

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pty");
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // rz's progress goes to a file: a pipe nobody reads would stop it.
  const int log = open((dir_ / "rz.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (slave < 0 || log < 0) throw std::runtime_error("no pty slave");

  test_support::SpawnOptions spawn;
  spawn.args = {"-y"};
  spawn.args.insert(spawn.args.end(), options.args.begin(), options.args.end());
  spawn.cwd = inbox_;
  spawn.descriptors = {{0, slave}, {1, slave}, {2, log}};
  spawn.controllingTerminal = true;
  rz_ = std::make_unique<test_support::ChildProcess>("/usr/bin/rz", spawn);
  // rz holds its own copies now. With the parent's slave descriptor gone, the end of rz can show
  // on the master as a hangup.
  close(slave);
  close(log);

  line_ = std::make_unique<platform::host::LineBackend>(master, master,
                                                        platform::host::LineKind::kPtyMaster,
                                                        platform::host::Telnet::kOff, options.utf8);
  platform::hw::Uart16550& uart =
      app::plugSerialCard(0, platform::hw::UartVariant::k16550A, line_.get());
  line_->setListener([&uart] { uart.lineChanged(); });
  // Each poll round also delivers pending interrupts, so line activity can reach the UART driver
  // while the program waits.
  deliveryHook_ = platform::host::addRoundHook([] { platform::cpu::deliverInterrupts(); });

  serial::installUartDriver();
  serial::uartPrepareFifo(0x3F8);
  serial::portCreate(port_, 0, 5000, 5000);
  if (port_ == nullptr) throw std::runtime_error("no port");
  serial::portEnableFlowControl(port_, 4000, 500, serial::kFlowRxRts | serial::kFlowTxCts);
  serial::portSetDtr(port_, true);
  serial::portSetRts(port_, true);
  door::io::callerPort = port_;
  door::session::session().localMode = false;
  app::installHostCallerLine();
}

RzLine::~RzLine() {
  door::io::installCallerLine(nullptr);
  door::io::callerPort = nullptr;
  serial::resetPortLayer();
  serial::resetUartDriver();
  if (line_) line_->flush(500);
  // The virtual UART was given a bare pointer to line_, so the machine is reset before line_ is
  // released.
  platform::hw::resetMachine();
  if (deliveryHook_ >= 0) platform::host::removeRoundHook(deliveryHook_);
  line_.reset();
  rz_.reset();
  door::session::resetSession();
  platform::bios::installIdleService(nullptr);
}

void RzLine::writeFile(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  std::ofstream(outbox_ / name, std::ios::binary) << bytes;
}

std::string RzLine::received(const std::string& name) const {
  std::ifstream in(inbox_ / name, std::ios::binary);
  // The marker tells a file that never arrived from one that arrived empty.
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

test_support::ExitStatus RzLine::waitForRz() {
  // rz may still be taking the last bytes: keep the line served meanwhile.
  for (int i = 0; i < 500 && !rz_->poll(); ++i) platform::host::pollOnce(20);
  const test_support::ExitStatus status = rz_->wait(test_support::Milliseconds(5000));
  std::ifstream in(dir_ / "rz.log", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  messages_ = s.str();
  return status;
}

std::string RzLine::rzMessages() const {
  return messages_;
}

}  // namespace zmodem_test
