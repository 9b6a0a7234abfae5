#!/usr/bin/env bash
# SIGKILL during saves: visits that add a liner are killed at a random
# moment (0..KILL_MS ms after their start, default 40) until COUNT
# (default 2000) have been killed; those that end first count as
# acknowledged. After each visit the
# data files must hold whole records only; at the end every visit that
# ended on its own with 0 (an acknowledged liner) is counted in
# USERREC.DAT, and no more liners are counted than visits were started.
#
#   scripts/stress/kills.sh [COUNT] [KILL_MS]
source "$(dirname "$0")/common.sh"
count=${1:-2000}
kill_ms=${2:-40}
build_programs

wall=$scratch/wall
make_wall "$wall"
mkdir -p "$scratch/node"
"$drop" --dir="$scratch/node" --name="Victim" --minutes=600 --local >/dev/null

acknowledged=0
killed=0
corrupt=0
start=$(now_ms)
for ((i = 1; killed < count; i++)); do
  (cd "$wall" && exec "$korvali" /N0 "/P:$scratch/node/" >/dev/null 2>&1 < <(printf 'Yliner %d\rN' "$i")) &
  pid=$!
  sleep "0.$(printf '%03d' $((RANDOM % kill_ms)))"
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
done
took=$(($(now_ms) - start))
visits=$((i - 1))
counted=$(tally_of "$wall/USERREC.DAT" "Victim")
lost=$((acknowledged > counted ? acknowledged - counted : 0))
echo "visits=$visits killed=$killed acknowledged=$acknowledged counted=$counted" \
  "lost_acknowledged=$lost corrupt=$corrupt seconds=$((took / 1000))"
[ "$corrupt" -eq 0 ] && [ "$lost" -eq 0 ] && [ "$counted" -le "$visits" ]
