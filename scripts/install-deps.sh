#!/usr/bin/env bash
# Checks for the Debian packages that building the door needs and installs
# the missing ones; with --tests, also those the test suite needs.
#
#   scripts/install-deps.sh           compiler, make, CMake, Ninja, ncursesw,
#                                     nlohmann-json (korvali-wall's export)
#   scripts/install-deps.sh --tests   and clang, sanitizer runtime,
#                                     GoogleTest, benchmark, libvterm, peers,
#                                     chromium for the wall's web page,
#                                     systemd and xinetd for the telnet wall,
#                                     lintian for the Debian package,
#                                     crashmail and binkd for the shared wall
#
# Nothing is installed, and no privilege is needed, when every package is
# there. Otherwise root installs with apt-get, another user through sudo if
# there is one; without sudo the script names the missing packages and the
# command that installs them, and fails.
set -euo pipefail

packages=(g++ make cmake ninja-build pkg-config libncurses-dev nlohmann-json3-dev)
case "${1:-}" in
  "") ;;
  --tests)
    # libclang-rt-dev follows the release's default clang.
    packages+=(clang libclang-rt-dev googletest libgtest-dev libgmock-dev
      libbenchmark-dev libvterm-dev tmux lrzsz telnet procps
      chromium fonts-dejavu-core python3-jsonschema systemd xinetd lintian dpkg-dev
      openssh-server openssh-client crashmail binkd)
    ;;
  *)
    echo "usage: $0 [--tests]" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "${0##*/}: no dpkg here; install by hand: ${packages[*]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

install=(apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  echo "${0##*/}: installing with sudo: ${missing[*]}" >&2
  sudo=(sudo)
else
  echo "${0##*/}: missing packages: ${missing[*]}" >&2
  echo "install them as root with:" >&2
  echo "  apt-get update && ${install[*]}" >&2
  exit 1
fi
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"
