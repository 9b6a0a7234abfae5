#!/usr/bin/env bash
# A board showing the bulletins while nodes save: NODES nodes (default 4)
# each add SAVES liners (default 250) with the bulletins made after every
# one, while a reader reads both bulletin files whole, again and again,
# as a board or a web server would. Passes when no read saw an empty or
# short file (every read holds the file's 23 lines and its last one) and
# every visit ended with 0.
#
#   scripts/stress/bulletins.sh [SAVES] [NODES]
source "$(dirname "$0")/common.sh"
saves=${1:-250}
nodes=${2:-4}
build_programs

wall=$scratch/wall
make_wall "$wall"
printf 'MakeBul=Y\r\nBulPath=WALLTOP\r\n' >>"$wall/KORVALI.CTL"
for ((n = 1; n <= nodes; n++)); do
  mkdir -p "$scratch/node$n"
  door_sys "Node $n" >"$scratch/node$n/DOOR.SYS"
done

run_node() {
  local n=$1 i fails=0
  for ((i = 1; i <= saves; i++)); do
    printf 'Ynode %d liner %d\rN' "$n" "$i" |
      (cd "$wall" && "$korvali" "/P:$scratch/node$n/" >/dev/null 2>&1) || fails=$((fails + 1))
  done
  echo "$fails" >"$scratch/node$n.fails"
}

# Reads until told to stop; counts reads and the ones that were not whole.
read_bulletins() {
  local reads=0 bad=0 f
  while [ ! -e "$scratch/stop" ]; do
    for f in WALLTOP.ANS WALLTOP.ASC; do
      [ -e "$wall/$f" ] || continue
      cat "$wall/$f" >"$scratch/seen.${f##*.}" 2>/dev/null || continue
      reads=$((reads + 1))
      if ! whole "$scratch/seen.${f##*.}"; then
        bad=$((bad + 1))
        cp "$scratch/seen.${f##*.}" "$scratch/bad$bad.${f##*.}"
      fi
    done
  done
  echo "$reads $bad" >"$scratch/reads"
}

start=$(now_ms)
read_bulletins &
reader=$!
for ((n = 1; n <= nodes; n++)); do run_node "$n" & done
for job in $(jobs -p); do [ "$job" = "$reader" ] || wait "$job"; done
touch "$scratch/stop"
wait "$reader"
took=$(($(now_ms) - start))
read -r reads bad <"$scratch/reads"
failed=0
for ((n = 1; n <= nodes; n++)); do failed=$((failed + $(cat "$scratch/node$n.fails"))); done
echo "nodes=$nodes saves=$((nodes * saves)) failed=$failed reads=$reads not_whole=$bad" \
  "seconds=$((took / 1000))"
[ "$failed" -eq 0 ] && [ "$bad" -eq 0 ] && [ "$reads" -gt 0 ]
