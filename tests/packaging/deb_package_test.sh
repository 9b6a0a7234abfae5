#!/usr/bin/env bash
# The Debian package as a sysop gets it: built by scripts/package-deb.sh,
# checked by lintian (no error tags), its contents listed, and its
# programs run from the unpacked tree, with the units naming the paths
# the package installs.
#
#   tests/packaging/deb_package_test.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if ! KORVALI_JOBS=${KORVALI_JOBS:-2} "$root/scripts/package-deb.sh" "$work/build" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  fail "the package did not build"
fi
deb=$(ls "$work"/build/korvali_*_*.deb)
echo "== lintian $(basename "$deb")"
lintian --fail-on error "$deb" || fail "lintian reports errors"

echo "== contents"
dpkg-deb -c "$deb" | tee "$work/contents"
for path in usr/bin/korvali usr/bin/korvali-drop usr/bin/korvali-wall usr/bin/korvali-console \
  usr/share/man/man1/korvali.1.gz usr/share/man/man1/korvali-drop.1.gz \
  usr/share/man/man1/korvali-wall.1.gz usr/share/man/man1/korvali-console.1.gz \
  usr/lib/systemd/system/korvali.socket usr/lib/systemd/system/korvali@.service \
  usr/libexec/korvali/korvali-call usr/share/doc/korvali/copyright \
  usr/share/doc/korvali/changelog.gz usr/share/doc/korvali/sysop.md \
  usr/share/doc/korvali/examples/KORVALI.CTL usr/share/doc/korvali/examples/korvali \
  usr/share/doc/korvali/examples/korvali.inetd.conf; do
  grep -q " \./$path\$" "$work/contents" || fail "no $path in the package"
done
dpkg-deb -I "$deb" postinst >/dev/null || fail "no postinst"

echo "== the unpacked tree"
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
for program in korvali korvali-drop korvali-wall korvali-console; do
  "$bin/$program" --help >/dev/null || fail "$program --help"
done
"$bin/korvali-wall" --version | grep -qx "korvali-wall [0-9.]*" || fail "korvali-wall --version"
service=$work/root/usr/lib/systemd/system/korvali@.service
grep -qx 'ExecStart=/usr/libexec/korvali/korvali-call' "$service" || fail "ExecStart of the service"
grep -qx 'ProtectSystem=strict' "$service" || fail "the service's hardening"
grep -q '/usr/libexec/korvali/korvali-call' "$work/root/usr/share/doc/korvali/examples/korvali" ||
  fail "the xinetd file's server"
grep -q '^bindir=${KORVALI_BINDIR:-/usr/bin}$' "$work/root/usr/libexec/korvali/korvali-call" ||
  fail "korvali-call's programs"

# A board from the package's example: a caller on a socket adds a liner
# through the unpacked door, and the unpacked korvali-wall shows it.
board=$work/board
mkdir "$board"
cp "$work/root/usr/share/doc/korvali/examples/KORVALI.CTL" "$board/"
"$bin/korvali-drop" --dir="$board" --name="Pat" --remote --com=1 >/dev/null
(cd "$board" && PCEXPRESS=$board DOOR_COM1=stdio python3 - "$bin/korvali" <<'PY'
import socket, subprocess, sys, time
ours, theirs = socket.socketpair()
door = subprocess.Popen([sys.argv[1]], stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
theirs.close()
time.sleep(0.5)
ours.sendall(b"Yfrom the package\rn")
ours.settimeout(10)
try:
    while ours.recv(4096):
        pass
except OSError:
    pass
sys.exit(door.wait(10))
PY
) || fail "the unpacked door"
"$bin/korvali-wall" --dir="$board" list | grep -q "from the package" || fail "the liner on the wall"
echo "the package builds, is lintian clean of errors and runs unpacked"
