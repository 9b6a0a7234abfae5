#!/usr/bin/env bash
# Slow readers: for every line kind and reading speed, a caller who reads
# the door's output at that many bytes a second for SLOW seconds while a
# large CUSTOM.ANS keeps the door's buffers and the kernel's full, then
# the rest at full speed; kept means the caller got the question, answered
# and the door ended with 0. Speed 0 is a caller who reads nothing. Every
# row runs at once (they wait, they do not work), each on a board of its
# own; prints one table row per run and, per line kind, the slowest speed
# kept.
#
#   scripts/stress/slow_readers.sh [KINDS] [SPEEDS]
#     KINDS   line kinds, each KIND or KIND:KB (a display of KB kilobytes
#             instead of the default), default "unix pty fdpty tcp tcp:16384":
#             a Unix socket, a pty the door makes, a pty handed over, a
#             loopback TCP connection (it holds some 4 MB before the door
#             waits, hence the second, flooded, TCP line)
#     SPEEDS  bytes a second, default "0 5 10 15 20 30"
#   KORVALI_SLOW_BOUND     the send bound, DOOR_SEND_TIMEOUT (default 60)
#   KORVALI_SLOW_SECONDS   the slow phase (default 2.5 bounds)
#   KORVALI_SLOW_SCREEN_KB the default display size (400: more than a pty
#                          or a Unix socket holds)
#
# A fault: a non-reader kept where the display is more than the line
# holds, or a caller at 30 bytes a second or more dropped on a Unix socket,
# a pty or a TCP connection that holds the whole display.
source "$(dirname "$0")/common.sh"
kinds=${1:-unix pty fdpty tcp tcp:16384}
speeds=${2:-0 5 10 15 20 30}
bound=${KORVALI_SLOW_BOUND:-60}
slow=${KORVALI_SLOW_SECONDS:-$((bound * 5 / 2))}
screen_kb=${KORVALI_SLOW_SCREEN_KB:-400}
build_programs
reader=$build/slow_reader
if [ ! -x "$reader" ] || [ "$root/scripts/stress/slow_reader.cpp" -nt "$reader" ]; then
  c++ -std=c++20 -O2 -o "$reader" "$root/scripts/stress/slow_reader.cpp" -lutil
fi

# Numbered 80-byte lines, CR LF after each.
make_screen() {
  awk -v lines=$(($1 * 1024 / 80)) 'BEGIN {
    for (i = 0; i < lines; i++) printf "%07d ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQR\r\n", i
  }' >"$2"
}

start=$(now_ms)
pids=()
for line in $kinds; do
  kind=${line%%:*}
  kb=$screen_kb
  [ "$kind" = "$line" ] || kb=${line#*:}
  [ -f "$scratch/screen-$kb" ] || make_screen "$kb" "$scratch/screen-$kb"
  for speed in $speeds; do
    board=$scratch/$line-$speed
    make_wall "$board"
    "$drop" --dir="$board" --name="Slow Reader" --minutes=600 --remote --com=1 >/dev/null
    cp "$scratch/screen-$kb" "$board/CUSTOM.ANS"
    DOOR_SEND_TIMEOUT=$bound "$reader" "$korvali" "$board" "$kind" "$speed" "$slow" \
      >"$board.out" 2>"$board.err" &
    pids+=($!)
  done
done
faults=0
for pid in "${pids[@]}"; do
  wait "$pid" || [ $? -eq 1 ] || faults=$((faults + 1))
done

echo "| line | display | bytes a second | kept | exit code | ended after (s) | bytes read while slow |"
echo "|---|---|---|---|---|---|---|"
wrong=0
for line in $kinds; do
  kind=${line%%:*}
  kb=$screen_kb
  [ "$kind" = "$line" ] || kb=${line#*:}
  # What a line holds before the door waits: a loopback TCP connection
  # some 4 MB, the others far less than the default display.
  floods=1
  [ "$kind" = tcp ] && [ "$kb" -lt 8192 ] && floods=0
  floor=none
  for speed in $speeds; do
    out=$scratch/$line-$speed.out
    if ! grep -q '^kind=' "$out"; then
      echo "| $kind | $kb KB | $speed | fault: $(tr '\n' ' ' <"$scratch/$line-$speed.err") | | | |"
      wrong=$((wrong + 1))
      continue
    fi
    # kind=K rate=R kept=yes exit=0 ended_s=T slow_bytes=N bytes=M
    read -r kept code ended slow_bytes < <(tr '=' ' ' <"$out" | awk '{print $6, $8, $10, $12}')
    echo "| $kind | $kb KB | $speed | $kept | $code | $ended | $slow_bytes |"
    if [ "$speed" = 0 ]; then
      if [ "$floods" = 1 ] && { [ "$kept" = yes ] || [ "$code" != 99 ]; }; then wrong=$((wrong + 1)); fi
    else
      [ "$kept" = yes ] && [ "$floor" = none ] && floor=$speed
      if [ "$kept" = no ] && [ "$speed" -ge 30 ] && { [ "$kind" != tcp ] || [ "$floods" = 0 ]; }; then
        wrong=$((wrong + 1))
      fi
    fi
  done
  echo "floor $kind with $kb KB: $floor B/s" >&2
done
echo "kinds=\"$kinds\" speeds=\"$speeds\" bound=$bound slow_s=$slow" \
  "faults=$((faults + wrong)) seconds=$((($(now_ms) - start) / 1000))"
[ "$faults" -eq 0 ] && [ "$wrong" -eq 0 ]
