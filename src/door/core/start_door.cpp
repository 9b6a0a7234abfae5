/*
 * Brings the session from nothing to ready in a fixed order: screen state, board directory, first
 * command-line pass, the board's files, second pass, then the choice between local and remote. The
 * first pass supplies what is needed to find the files, and the second lays its switches over what
 * they said. Every step works on the one shared DoorSession. Command-line errors and the help
 * screen end the program from inside the passes, so the code after them can rely on valid input.
 */
#include "door/core/start_door.h"

#include <string>

#include "door/core/command_line.h"
#include "door/core/drop_files.h"
#include "door/core/shutdown.h"
#include "door/core/startup_report.h"
#include "door/core/sysop_keys.h"
#include "door/core/video_mode.h"
#include "door/io/caller_line.h"
#include "door/io/caller_port.h"
#include "door/io/caller_wait.h"
#include "door/io/key_input.h"
#include "door/screen/sgr_builder.h"
#include "door/session/door_session.h"
#include "door/session/time.h"
#include "platform/bios/video.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"

namespace door::core {
using session::BbsConfig;
using session::DoorSession;
using session::DropFormat;
using session::session;
using session::takeStartTime;

namespace {

constexpr std::string_view kBoardDirVariable = "PCEXPRESS";
constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 15;

void saveScreenState(DoorSession& s) {
  s.savedVideoMode = currentVideoMode();
  s.savedTextAttr = platform::console::textAttribute();
  // Only the low byte is compared, so whatever the upper byte of the saved mode word holds does
  // not hide the monochrome mode.
  if ((s.savedVideoMode & 0xFF) == platform::bios::kModeMono80) s.monochrome = true;
}

void readBoardDirectory(DoorSession& s) {
  const std::optional<std::string> dir = platform::dos::environment(kBoardDirVariable);
  s.dropDir = directoryPrefix(dir.value_or(std::string()), false);
  // Copied before the command line is read: a drop directory given there moves dropDir alone, and
  // configDir keeps the board's directory.
  s.configDir = s.dropDir;
}

void applyFirstPass(DoorSession& s, const FirstPass& pass) {
  // The report does not return, so with an error nothing else of this pass is applied, not even
  // the help screen.
  if (pass.error != StartupError::kNone) reportStartupError("", pass.error);
  if (pass.showHelp) showHelpScreen();
  if (pass.nodeDigit) {
    s.nodeDigit = *pass.nodeDigit;
    // The node is kept twice, as the character and as its value: '3' gives 3.
    s.nodeNumber = static_cast<std::uint32_t>(*pass.nodeDigit - '0');
  }
  if (pass.dropDir) s.dropDir = *pass.dropDir;
}

void applySecondPass(DoorSession& s, const SecondPass& pass) {
  // Runs after the files are loaded, so a switch here overrides them; a switch that was not given
  // leaves the session's value alone.
  if (pass.error != StartupError::kNone) reportStartupError(pass.errorParameter, pass.error);
  if (pass.noAnsi) s.ansiEnabled = false;
  if (pass.noCarrierCheck) s.carrierCheck = false;
  if (pass.noDirectVideo) platform::console::setDirectVideo(false);
  if (pass.localMode) s.localMode = true;
  if (pass.quietMode) s.quietMode = true;
  if (pass.timeLimit) {
    s.timeLimit = *pass.timeLimit;
    s.timeTracking = true;
    // A limit counts from now, so tracking is switched on and the start time taken together with
    // it.
    takeStartTime();
  }
}

BbsConfig::Colour colourSequence(std::uint8_t attribute) {
  return BbsConfig::Colour(screen::buildSgr(attribute) + "m");
}

void fillDefaultColours(BbsConfig& config) {
  config.setThemeColour1(colourSequence(7));
  config.setThemeColour2(colourSequence(9));
  config.setThemeColour3(colourSequence(15));
  config.setThemeColour4(colourSequence(1));
  config.setChatSysopColour(colourSequence(14));
  config.setChatUserColour(colourSequence(11));
}

void adaptBarToMonochrome(DoorSession& s) {
  // On a light grey bar both text colours turn black, so highlighted text looks like the rest. Any
  // other background becomes black, with light grey text and white highlights.
  if (s.barBackground == kLightGrey) {
    s.barTextColour = kBlack;
    s.barHighlightColour = kBlack;
  } else {
    s.barBackground = kBlack;
    s.barTextColour = kLightGrey;
    s.barHighlightColour = kWhite;
  }
}

}  // namespace

void startDoor() {
  io::installSysopKeyHandler(handleSysopKey);
  io::installDropFileSaver(saveDropFile);
  DoorSession& s = session();
  saveScreenState(s);
  readBoardDirectory(s);

  const std::vector<std::string>& words = platform::dos::arguments();
  applyFirstPass(s, readFirstPass(words));

  // Both loads need the node and directories set by the first pass, and come before the second
  // pass so that its switches win.
  loadConfigFile();
  loadDropFile();

  applySecondPass(s, readSecondPass(words));

  // Without both files the door knows neither the caller's line nor the
  // port's resources. DOOR32.SYS and DOOR.SYS say enough on their own: the
  // port's resources are then the driver's defaults. So does the board's
  // drop file of a remote call on a COM port the sysop gave a host line:
  // the caller is there, and a local run would leave them with nothing
  // but a blank screen until the idle limit.
  const bool callerHasALine =
      s.dropLoaded && !s.localMode && io::callerLine().present(s.drop.comPort() - 1);
  // The port index is 0-based, so COM2 is looked up as 1. A board record counts here only when
  // that port has a line and the run is not already local.
  const bool dropSaysEnough =
      s.dropLoaded && (s.dropFormat != DropFormat::kBoard || callerHasALine);
  // No drop file means a local run whatever else is known. With DOOR.SYS but no configuration the
  // run stays remote; a board record without configuration or host line becomes local.
  if (!s.dropLoaded || (!s.configLoaded && !dropSaysEnough)) {
    s.localMode = true;
    s.carrierCheck = false;
  }
  if (s.localMode) {
    s.carrierCheck = false;
  } else {
    // The line has to be attached to COM1 before the port is opened.
    if (s.dropFormat == DropFormat::kDoor32Sys) connectInheritedLine();
    io::openCallerPort();
  }

  // Configured colours are left alone; the defaults stand in only when no configuration was
  // loaded.
  if (!s.configLoaded) fillDefaultColours(s.config);
  if (s.monochrome) adaptBarToMonochrome(s);

  // Hooked in last, so a program end during the steps above does not run shutdownDoor on a
  // half-prepared session.
  platform::dos::installExitHandler(shutdownDoor);
}

}  // namespace door::core
