#!/usr/bin/env bash
# SIGKILL during saves and write-backs: visits that add a liner on a node
# whose drop file is DOOR.SYS, with the bulletins made after every liner,
# are killed at a random moment until COUNT (default 2000) have been
# killed; those that end first count as acknowledged. The moment is drawn
# from 0 to KILL_MS ms after the start; by default KILL_MS is the median
# of ten lone visits measured first, so most visits are killed on any
# machine, and no more than 4 x COUNT visits are started in any case.
# After each visit the data files must hold whole records, and DOOR.SYS
# and both bulletins (once made) must be whole: never empty, never short.
# At the end every visit that ended on its own with 0 (an acknowledged
# liner) is counted in USERREC.DAT, up to the tally's cap of 32767, and
# no more liners are counted than visits were started.
#
#   scripts/stress/kills.sh [COUNT] [KILL_MS]
source "$(dirname "$0")/common.sh"
count=${1:-2000}
build_programs

wall=$scratch/wall
make_wall "$wall"
printf 'MakeBul=Y\r\nBulPath=WALLTOP\r\n' >>"$wall/KORVALI.CTL"
node=$scratch/node
mkdir -p "$node"
door_sys Victim >"$node/DOOR.SYS"
# The visits that measure the kill moment are another caller's, so that
# they count for nobody the check below looks at.
mkdir -p "$scratch/timer"
door_sys Timer >"$scratch/timer/DOOR.SYS"

visit_ms() {
  local start end
  start=${EPOCHREALTIME/./}
  (cd "$wall" && exec "$korvali" "/P:$scratch/timer/" >/dev/null 2>&1 < <(printf 'Yliner\rN')) ||
    true
  end=${EPOCHREALTIME/./}
  echo $(((end - start) / 1000))
}
if [ -n "${2:-}" ]; then
  kill_ms=$2
else
  kill_ms=$(for _ in 1 2 3 4 5 6 7 8 9 10; do visit_ms; done | sort -n | sed -n 5p)
  [ "$kill_ms" -ge 1 ] || kill_ms=1
fi
kill_us=$((kill_ms * 1000))

acknowledged=0
killed=0
corrupt=0
max_visits=$((4 * count))
start=$(now_ms)
for ((i = 1; killed < count && i <= max_visits; i++)); do
  (cd "$wall" && exec "$korvali" "/P:$node/" >/dev/null 2>&1 < <(printf 'Yliner %d\rN' "$i")) &
  pid=$!
  delay=$(((RANDOM * 32768 + RANDOM) % kill_us))
  nap "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  if kill -KILL "$pid" 2>/dev/null; then
    wait "$pid" 2>/dev/null || true
    killed=$((killed + 1))
  elif wait "$pid"; then
    acknowledged=$((acknowledged + 1))
  fi
  for f in WALLREC.DAT:94 USERREC.DAT:33; do
    size=$(stat -c %s "$wall/${f%:*}" 2>/dev/null || echo missing)
    if [ "$size" = missing ] || [ $((size % ${f#*:})) -ne 0 ]; then
      corrupt=$((corrupt + 1))
      echo "after visit $i: ${f%:*} is $size bytes" >&2
    fi
  done
  for f in "$node/DOOR.SYS" "$wall/WALLTOP.ANS" "$wall/WALLTOP.ASC"; do
    if ! whole "$f"; then
      corrupt=$((corrupt + 1))
      echo "after visit $i: $f is not whole" >&2
    fi
  done
done
took=$(($(now_ms) - start))
visits=$((i - 1))
cap=32767
counted=$(tally_of "$wall/USERREC.DAT" "Victim")
owed=$((acknowledged < cap ? acknowledged : cap))
most=$((visits < cap ? visits : cap))
lost=$((owed > counted ? owed - counted : 0))
leftovers=$(find "$wall" "$node" -name '*.~~~' -o -name '.*.new' | wc -l)
echo "visits=$visits killed=$killed acknowledged=$acknowledged counted=$counted kill_ms=$kill_ms" \
  "lost_acknowledged=$lost corrupt=$corrupt temporaries_left=$leftovers seconds=$((took / 1000))"
[ "$killed" -eq "$count" ] || echo "only $killed of $count visits were killed in $visits" >&2
[ "$corrupt" -eq 0 ] && [ "$lost" -eq 0 ] && [ "$counted" -le "$most" ]
