#!/usr/bin/env bash
# Caller drops at random moments: COUNT times (default 200) the door
# listens on TCP for a remote caller, who connects and hangs up after a
# random 0..DROP_MS ms (default 1500: anywhere from the first screen to the
# questions). Each door must end with 99 within END_MS ms of the hang-up
# (default 2000), write the drop file back, and leave no process behind.
#
#   scripts/stress/drops.sh [COUNT] [DROP_MS] [END_MS]
source "$(dirname "$0")/common.sh"
count=${1:-200}
drop_ms=${2:-1500}
end_ms=${3:-2000}
build_programs

wall=$scratch/wall
make_wall "$wall"

port_base=$((20000 + RANDOM % 20000))
ok=0
bad=0
slowest=0
for ((i = 1; i <= count; i++)); do
  "$drop" --dir="$wall" --name="Dropper" --minutes=600 --remote --com=1 >/dev/null
  touch -d '2000-01-01' "$wall/PCEDOOR.DA0"
  port=$((port_base + i % 5000))
  (cd "$wall" && DOOR_COM1="listen:127.0.0.1:$port" exec "$korvali" /N0 \
    >/dev/null 2>"$scratch/err") &
  pid=$!
  connected=0
  for ((try = 0; try < 200; try++)); do
    # Connect once the port listens (a failed redirection would end the
    # script): state 0A in the kernel's table.
    if grep -q "^ *[0-9]*: 0100007F:$(printf '%04X' "$port") 00000000:0000 0A" /proc/net/tcp; then
      exec 3<>"/dev/tcp/127.0.0.1/$port"
      connected=1
      break
    fi
    sleep 0.01
  done
  if [ "$connected" -eq 0 ]; then
    echo "visit $i: no connection" >&2
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    bad=$((bad + 1))
    continue
  fi
  # What the door sends meanwhile waits in the socket's buffers.
  sleep "$((RANDOM % drop_ms / 1000)).$(printf '%03d' $((RANDOM % drop_ms % 1000)))"
  exec 3>&- 3<&-
  hung=$(now_ms)
  status=timeout
  while [ $(($(now_ms) - hung)) -lt "$end_ms" ]; do
    # Ended: gone, or a zombie waiting to be reaped.
    state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null || echo gone)
    if [ "$state" = Z ] || [ "$state" = gone ]; then
      wait "$pid" && status=0 || status=$?
      break
    fi
    sleep 0.005
  done
  took=$(($(now_ms) - hung))
  [ "$took" -gt "$slowest" ] && slowest=$took
  written=0
  [ "$(stat -c %Y "$wall/PCEDOOR.DA0")" -gt 946684800 ] && written=1
  # Nothing of the door's process group is left running.
  left=$( (pgrep -g "$pid" || true) | wc -l)
  if [ "$status" = 99 ] && [ "$written" = 1 ] && [ "$left" = 0 ]; then
    ok=$((ok + 1))
  else
    echo "visit $i: exit $status after ${took} ms, drop file written $written, left $left: $(tr "\n" " " <"$scratch/err")" >&2
    bad=$((bad + 1))
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
done
echo "drops=$count ended_with_99=$ok faults=$bad slowest_end_ms=$slowest"
[ "$bad" -eq 0 ]
