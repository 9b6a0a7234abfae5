#!/usr/bin/env bash
# Builds the Debian package of korvali: a Release build for the /usr
# prefix in build/deb (without the tests, and linked dynamically, as Debian
# wants its programs), then cpack. The package lands in
# build/deb; lintian checks it when it is installed.
#
#   scripts/package-deb.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/deb}
"$root/scripts/install-deps.sh"
# Debian's hardening flags, as a package build takes them.
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CXXFLAGS CFLAGS LDFLAGS
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKORVALI_TESTS=OFF -DKORVALI_STATIC=OFF
cmake --build "$build" -j "${KORVALI_JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/korvali_*.deb)
if command -v lintian >/dev/null; then lintian "$deb" || true; fi
echo "$deb"
