#!/usr/bin/env bash
# Makes the pictures of the wall's web page in docs/ from the real page:
# a few callers add liners on a scratch board through the door (the caller
# on a socket as its stdin and stdout), korvali-wall writes the page with the top
# writers, and a headless chromium shows it 1024 and 360 pixels wide. Needs
# chromium (Debian package chromium, or KORVALI_CHROMIUM) and a build of
# korvali, korvali-drop and korvali-wall (default build/run, as
# scripts/run.sh makes it).
#
#   scripts/web-screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/run}" && pwd)
korvali=$build/src/app/korvali
drop=$build/tools/korvali-drop/korvali-drop
wall=$build/tools/korvali-wall/korvali-wall
chromium=${KORVALI_CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || { echo "$0: needs chromium (apt-get install chromium)" >&2; exit 1; }

board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
cd "$board"
printf '%s\r\n' "Bracketl=[" "Bracketr=]" "Color1=11" "Color2=08" "Color3=03" >KORVALI.CTL

# One call: the caller on a socket that is the door's stdin and stdout.
call() {
  local name=$1 keys=$2
  "$drop" --name="$name" --remote --com=1 --minutes=45 >/dev/null
  PCEXPRESS=$board DOOR_COM1=stdio python3 - "$korvali" "$keys" <<'PY'
import socket, subprocess, sys, time
ours, theirs = socket.socketpair()
door = subprocess.Popen([sys.argv[1]], stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
theirs.close()
time.sleep(0.5)
ours.sendall(sys.argv[2].encode("cp437"))
ours.settimeout(5)
try:
    while ours.recv(4096):
        pass
except OSError:
    pass
door.wait(10)
PY
}

call "Jane Caller" $'YFirst call tonight, hello wall!\rn'
call "Night Owl" $'Y|12Red|07, |14yellow|07 and |10green|07: colour codes work\rn'
call "Modem Mike" $'Y28800 baud and still faster than my coffee\rn'
call "Jane Caller" $'YBack again, the wall never sleeps\rn'
call "Mallory" $'Y<script>alert(1)</script> shows as text\rn'
call "Sysop" $'YWelcome to the board, be nice to the wall\ry'
call "Night Owl" $'YWho else is up at 3 a.m.?\rn'

"$wall" export --html=wall.html --tally

# A headless window is never narrower than 500 pixels: the page goes into
# a frame of the width wanted, at the window's left edge.
shoot() {
  local width=$1 height=$2 out=$3
  {
    printf '<!DOCTYPE html><html><head><meta charset="utf-8"></head>'
    printf '<body style="margin:0;background:#000"><iframe style="border:0;display:block;'
    printf 'width:%spx;height:%spx" srcdoc="' "$width" "$height"
    sed -e 's/&/\&amp;/g' -e 's/"/\&quot;/g' wall.html
    printf '"></iframe></body></html>\n'
  } >frame.html
  local sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)  # the sandbox refuses root
  "$chromium" "${sandbox[@]}" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --hide-scrollbars --user-data-dir="$board/profile-$width" \
    --window-size="$width,$height" --screenshot="$out" "file://$board/frame.html" 2>/dev/null
}
shoot 1024 720 "$root/docs/web-1024.png"
shoot 360 760 "$root/docs/web-360.png"
echo "docs/web-1024.png docs/web-360.png"
