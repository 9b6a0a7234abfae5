// ansiview FILE [--snapshot-text OUT.txt] [--snapshot-bin OUT.BIN] [--wait]
//
// Shows FILE through the local ANSI interpreter on the console (rendered
// on the terminal when stdout is one), up to a Ctrl-Z as a display file
// ends. The snapshots are written after the file has been shown; --wait
// then waits for a key.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/control_chars.h"
#include "door/screen/ansi_interpreter.h"
#include "platform/bios/idle.h"
#include "platform/bios/keyboard.h"
#include "platform/console/text_console.h"
#include "platform/dos/process.h"
#include "platform/host/local_console.h"
#include "platform/host/poll.h"

namespace {

constexpr std::uint8_t kExitOk = 0;
constexpr std::uint8_t kExitFileError = 1;
constexpr std::uint8_t kExitUsage = 2;
using base::kCtrlZ;
constexpr std::size_t kChunk = 4096;

struct Options {
  std::string file;
  std::optional<std::string> snapshotText;
  std::optional<std::string> snapshotBin;
  bool wait = false;
};

void usage() {
  std::fputs("usage: ansiview FILE [--snapshot-text OUT.txt] [--snapshot-bin OUT.BIN] [--wait]\n",
             stderr);
}

// "--name VALUE" or "--name=VALUE".
bool takeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
               std::optional<std::string>& value) {
  const std::string_view word = args[i];
  if (word == name) {
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
  }
  if (word.size() > name.size() && word.substr(0, name.size()) == name &&
      word[name.size()] == '=') {
    value = std::string(word.substr(name.size() + 1));
    return true;
  }
  return false;
}

std::optional<Options> parse(const std::vector<std::string>& args) {
  Options options;
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (takeValue(args, i, "--snapshot-text", options.snapshotText)) continue;
    if (takeValue(args, i, "--snapshot-bin", options.snapshotBin)) continue;
    if (word == "--wait") {
      options.wait = true;
    } else if (word.starts_with("--") && word.find('=') != std::string_view::npos) {
      // a platform setting (--name=value); the platform reads it
    } else if (!word.starts_with("-") && !haveFile) {
      options.file = args[i];
      haveFile = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveFile) return std::nullopt;
  return options;
}

// Feeds the file to the interpreter; false when it cannot be read.
bool show(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> chunk(kChunk);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] == kCtrlZ) return true;
      door::screen::ansiPutChar(chunk[i]);
    }
    platform::bios::idleWait(0);  // lets the renderer keep up
  }
  return !in.bad();
}

bool writeFile(const std::string& path, const void* bytes, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  platform::dos::setArguments(argc, argv);
  const auto& args = platform::dos::arguments();
  const std::optional<Options> options = parse(args);
  if (!options) {
    usage();
    platform::dos::exitProgram(kExitUsage);
  }

  // Renders the console when stdout is a terminal (a transcript
  // otherwise) and takes keys from stdin for --wait.
  platform::bios::installIdleService(platform::host::pollOnce);
  platform::host::startLocalConsole();
  platform::dos::installExitHandler(platform::host::stopLocalConsole);
  door::screen::ansiReset();
  if (!show(options->file)) {
    std::fprintf(stderr, "ansiview: cannot read %s\n", options->file.c_str());
    platform::dos::exitProgram(kExitFileError);
  }
  platform::bios::idleWait(0);

  if (options->snapshotText) {
    const std::string text = platform::console::snapshotText();
    if (!writeFile(*options->snapshotText, text.data(), text.size())) {
      std::fprintf(stderr, "ansiview: cannot write %s\n", options->snapshotText->c_str());
      platform::dos::exitProgram(kExitFileError);
    }
  }
  if (options->snapshotBin) {
    const std::vector<std::uint8_t> image = platform::console::snapshotBin();
    if (!writeFile(*options->snapshotBin, image.data(), image.size())) {
      std::fprintf(stderr, "ansiview: cannot write %s\n", options->snapshotBin->c_str());
      platform::dos::exitProgram(kExitFileError);
    }
  }
  if (options->wait) (void)platform::bios::readKey();
  platform::dos::exitProgram(kExitOk);
}
