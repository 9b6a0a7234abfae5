#!/usr/bin/env bash
# Concurrent nodes on one wall: NODES nodes (default 16) each add LINERS
# liners (default 100), one visit after another, all nodes at once; the
# whole is done ROUNDS times (default 3). Every node has its own drop
# directory; all share the wall's directory. Passes when every visit ends
# with 0, every liner is counted in USERREC.DAT (none lost, none twice),
# WALLREC.DAT holds whole records only and no temporary file is left; the
# exit codes of visits that did not end with 0 are counted by code.
#
#   scripts/stress/nodes.sh [NODES] [LINERS] [ROUNDS]
source "$(dirname "$0")/common.sh"
nodes=${1:-16}
liners=${2:-100}
rounds=${3:-3}
build_programs

wall=$scratch/wall
make_wall "$wall"
for ((n = 1; n <= nodes; n++)); do
  mkdir -p "$scratch/node$n"
  "$drop" --dir="$scratch/node$n" --name="Node $n" --minutes=600 --local >/dev/null
done

run_node() {
  local n=$1 i fails=0 code
  for ((i = 1; i <= liners; i++)); do
    # Y, the liner, Enter, N to the anonymity question.
    code=0
    printf 'Ynode %d liner %d\rN' "$n" "$i" |
      (cd "$wall" && "$korvali" /N0 "/P:$scratch/node$n/" >/dev/null 2>&1) || code=$?
    if [ "$code" -ne 0 ]; then
      fails=$((fails + 1))
      echo "$code" >>"$scratch/codes"
    fi
  done
  echo "$fails" >"$scratch/node$n.fails"
}

start=$(now_ms)
failed=0
for ((r = 1; r <= rounds; r++)); do
  for ((n = 1; n <= nodes; n++)); do run_node "$n" & done
  wait
  for ((n = 1; n <= nodes; n++)); do failed=$((failed + $(cat "$scratch/node$n.fails"))); done
done
took=$(($(now_ms) - start))

lost=0
for ((n = 1; n <= nodes; n++)); do
  counted=$(tally_of "$wall/USERREC.DAT" "Node $n")
  expected=$((liners * rounds))
  [ "$counted" -eq "$expected" ] || {
    echo "Node $n: $counted liners counted, $expected saved" >&2
    lost=$((lost + expected - counted))
  }
done
wall_size=$(stat -c %s "$wall/WALLREC.DAT")
leftovers=$(find "$wall" -name '*.~~~' | wc -l)
codes=none
[ -s "$scratch/codes" ] && codes=$(sort -n "$scratch/codes" | uniq -c | awk '{printf "%s%sx%s", NR > 1 ? "," : "", $1, $2}')
echo "nodes=$nodes liners=$liners rounds=$rounds visits=$((nodes * liners * rounds))" \
  "failed=$failed exit_codes=$codes lost=$lost wall_records=$((wall_size / 94)) wall_partial=$((wall_size % 94))" \
  "temporaries_left=$leftovers seconds=$((took / 1000))"
[ "$failed" -eq 0 ] && [ "$lost" -eq 0 ] && [ $((wall_size % 94)) -eq 0 ] && [ "$leftovers" -eq 0 ]
