#!/usr/bin/env bash
# Makes the pictures in docs/ from the door's real output: a few callers
# add liners on a scratch board (the caller on the door's stdin and stdout),
# then one more caller's stream, up to the question, is rendered as the
# caller sees it, and so are the two bulletin files the door wrote. Needs
# ansilove (Debian package ansilove) and a build of korvali and
# korvali-drop (default build/run, as scripts/run.sh makes it).
#
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/run}" && pwd)
korvali=$build/src/app/korvali
drop=$build/tools/korvali-drop/korvali-drop
command -v ansilove >/dev/null || { echo "$0: needs ansilove (apt-get install ansilove)" >&2; exit 1; }

board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
cd "$board"
printf '%s\r\n' "Bracketl=[" "Bracketr=]" "MakeBul=Y" "BulPath=WALLTOP" \
  "Color1=11" "Color2=08" "Color3=03" >KORVALI.CTL

# One call: the caller's keys on stdin (kept open a moment, as a caller's
# line would be), the caller's screen on stdout.
call() {
  local name=$1 keys=$2
  "$drop" --name="$name" --remote --com=1 --minutes=45 >/dev/null
  { printf '%s' "$keys"; sleep 1; } | PCEXPRESS=$board DOOR_COM1=stdio "$korvali" >caller.ans || true
}

call "Jane Caller" $'YFirst call tonight, hello wall!\rn'
call "Night Owl" $'Y|12Red|07, |14yellow|07 and |10green|07: colour codes work\rn'
call "Modem Mike" $'Y28800 baud and still faster than my coffee\rn'
call "Jane Caller" $'YBack again, the wall never sleeps\rn'
call "Sysop" $'YWelcome to the board, be nice to the wall\ry'
call "Night Owl" $'YWho else is up at 3 a.m.?\rn'
# The last caller only looks: the stream ends at the question.
call "Visitor" ""

ansilove -q -o "$root/docs/wall.png" caller.ans
ansilove -q -o "$root/docs/bulletin-ans.png" WALLTOP.ANS
ansilove -q -o "$root/docs/bulletin-asc.png" WALLTOP.ASC
echo "docs/wall.png docs/bulletin-ans.png docs/bulletin-asc.png"
