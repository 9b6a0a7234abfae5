// The transfer window on the local console: what it says while it waits
// and at the end, and its estimates on a line with a rate of its own and
// on one without.

#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "platform/bios/idle.h"
#include "platform/console/text_console.h"
#include "platform/hw/clock.h"
#include "serial/port.h"
#include "zmodem/memory_port.h"
#include "zmodem/status.h"
#include "zmodem/transfer_window.h"

namespace {

using namespace zmodem;
namespace console = platform::console;

// The characters of a screen row.
std::string rowText(int y) {
  std::string text;
  for (const auto& cell : console::readRow(y)) text.push_back(static_cast<char>(cell.character));
  return text;
}

class TransferWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::hw::useTestClock({2026, 6, 1, 1, 12, 0, 0, 0});
    door::session::resetSession();
    console::reset();
    resetTransferWindow();
  }
  void TearDown() override {
    platform::bios::installIdleService(nullptr);
    platform::hw::useHostClock();
  }
  void open(serial::PortRecord* port) {
    t = createTransfer(port);
    transferWindowDisplay(*t, true, false);
  }
  // Row y of the screen, from column x on.
  static std::string row(int y, int x = 1) { return rowText(y).substr(x - 1); }

  ProtocolTransfer* t = nullptr;
};

TEST_F(TransferWindow, SaysItWaitsForTheReceiverAndThatEscCancels) {
  zmodem_test::MemoryPort port;
  open(port.port());
  for (const bool refreshed : {false, true}) {
    if (refreshed) transferWindowDisplay(*t, false, false);
    EXPECT_EQ(row(2, 12).substr(0, 27), "Waiting for the receiver...") << refreshed;
    EXPECT_EQ(row(2, 68).substr(0, 11), "Esc cancels") << refreshed;
  }
  t->fileName.assign("OUT/BIG.BIN");
  transferWindowDisplay(*t, false, false);
  EXPECT_EQ(row(2), " FileName-:BIG.BIN" + std::string(49, ' ') + "Esc cancels  ");
  destroyTransfer(t);
}

// The result stays up a moment before the rows under the window come back,
// where anyone watches the console.
TEST_F(TransferWindow, ShowsTheResultForAMomentThenRestoresTheRows) {
  struct Case {
    std::uint16_t status;
    const char* result;
  };
  for (const Case c : {Case{0, "Done"}, Case{kCancelled, "Cancelled"}, Case{2923, "Failed"}}) {
    console::reset();
    console::gotoXY(1, 2);
    console::putString("under the window");
    const std::string before = row(2);
    console::setWatching(console::Watcher::kLocalTerminal, true);
    zmodem_test::MemoryPort port;
    open(port.port());
    t->fileName.assign("A.BIN");
    static std::string shown;
    static int waits = 0;
    shown.clear();
    waits = 0;
    platform::bios::installIdleService([](int ms) {
      if (waits++ == 0) shown = rowText(2);
      platform::hw::advanceTestClock(ms);
    });
    serial::portError = c.status;
    transferWindowDisplay(*t, false, true);
    EXPECT_NE(shown.find(c.result), std::string::npos) << shown;
    EXPECT_NE(shown.find("A.BIN"), std::string::npos) << shown;
    // About a second and a half of waits.
    EXPECT_GE(waits, 20) << c.result;
    EXPECT_EQ(row(2), before) << c.result;
    destroyTransfer(t);
  }
  // Where no one watches, nothing waits.
  console::reset();
  zmodem_test::MemoryPort port;
  open(port.port());
  static int waits = 0;
  waits = 0;
  platform::bios::installIdleService([](int) { ++waits; });
  serial::portError = 0;
  transferWindowDisplay(*t, false, true);
  EXPECT_EQ(waits, 0);
  destroyTransfer(t);
}

TEST_F(TransferWindow, EstimatesComeFromTheLineRateOrWhereItCarriesMoreFromTheThroughput) {
  struct Case {
    std::int32_t baud;
    std::int32_t size;
    std::int32_t done;
    std::int32_t ticks;
    const char* estimate;  // the whole file
    const char* remaining;
    const char* throughput;
    const char* efficiency;
  };
  for (const Case c : {
           // 45 000 bytes in 910 ticks at 9600 baud: 900 CPS, 94 %, and 98 000
           // bytes take 1:44 at the line's rate.
           Case{9600, 98000, 45000, 910, "  1:44", "  0:56", "  900", "   94"},
           // 20 MB in 5 s on a line that says 115 200 baud: 4 MB/s, the
           // estimates from that, and the framing's efficiency.
           Case{115200, 20000000, 4000000, 91, "  0:25", "  0:20", "800000", "   98"},
       }) {
    zmodem_test::MemoryPort port(5000, c.baud);
    open(port.port());
    t->fileName.assign("A.BIN");
    t->fileSize = c.size;
    t->bytesTransferred = c.done;
    t->elapsedTicks = c.ticks;
    transferWindowDisplay(*t, false, false);
    EXPECT_EQ(row(4, 18).substr(0, 6), c.estimate) << c.baud;
    EXPECT_EQ(row(6, 18).substr(0, 6), c.remaining) << c.baud;
    EXPECT_EQ(row(4, 69).substr(0, std::string(c.throughput).size()), c.throughput) << c.baud;
    EXPECT_EQ(row(5, 69).substr(0, 5), c.efficiency) << c.baud;
    destroyTransfer(t);
  }
}

}  // namespace
