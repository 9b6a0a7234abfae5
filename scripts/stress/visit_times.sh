#!/usr/bin/env bash
# How long a visit that adds a liner takes when NODES nodes (default 64)
# save on one wall at the same moment, against a lone visit: LONE lone
# visits (default 20) one after another, then ROUNDS rounds (default 5) of
# NODES visits started together. Each visit is timed from its start to its
# end by the shell that starts it. Prints the median lone visit and the
# median, 90th percentile and slowest of the visits at once, in
# milliseconds, and the 90th percentile over the lone median; and the CPU
# time one visit costs alone and at once (the door and the shell that
# starts it, user and system), which grows when waiting nodes busy
# themselves. Fails when a visit does not end with 0 or a liner is not
# counted. SEPARATE=1 gives
# every node a wall of its own: the same load with nothing shared, to
# tell the waits for another node's save from the machine's own limits.
#
#   scripts/stress/visit_times.sh [NODES] [ROUNDS] [LONE]
source "$(dirname "$0")/common.sh"
nodes=${1:-64}
rounds=${2:-5}
lone=${3:-20}
build_programs

separate=${SEPARATE:-0}
wall=$scratch/wall
make_wall "$wall"
for ((n = 1; n <= nodes; n++)); do
  [ "$separate" = 1 ] && make_wall "$scratch/wall$n"
  mkdir -p "$scratch/node$n"
  "$drop" --dir="$scratch/node$n" --name="Node $n" --minutes=600 --local >/dev/null
done

# One visit; appends "microseconds exit-code" to the file given.
visit() {
  local n=$1 out=$2 start end code=0
  start=${EPOCHREALTIME/./}
  printf 'Ynode %d liner\rN' "$n" |
    "$korvali" /N0 "/P:$scratch/node$n/" >/dev/null 2>&1 || code=$?
  end=${EPOCHREALTIME/./}
  echo "$((end - start)) $code" >>"$out"
}

# The value at fraction P (0..100) of the sorted first column, in ms.
percentile() {
  sort -n "$1" | awk -v p="$2" '{v[NR] = $1} END {i = int((NR * p + 99) / 100); if (i < 1) i = 1; printf "%.1f", v[i] / 1000}'
}

# Sets cpu to the CPU milliseconds, user and system, of the children this
# shell has waited for so far: the second line of times, which must run in
# this shell and not in a subshell.
children_cpu_ms() {
  times >"$scratch/times"
  cpu=$(awk 'NR == 2 {
    n = split($0, t, /[ms ]+/); ms = 0
    for (i = 1; i + 1 <= n; i += 2) ms += (t[i] * 60 + t[i + 1]) * 1000
    printf "%d", ms
  }' "$scratch/times")
}

cd "$wall"
children_cpu_ms
cpu_start=$cpu
for ((i = 1; i <= lone; i++)); do visit 1 "$scratch/lone"; done
children_cpu_ms
cpu_lone=$cpu
for ((r = 1; r <= rounds; r++)); do
  for ((n = 1; n <= nodes; n++)); do
    if [ "$separate" = 1 ]; then
      (cd "$scratch/wall$n" && visit "$n" "$scratch/together") &
    else
      visit "$n" "$scratch/together" &
    fi
  done
  wait
done
children_cpu_ms
cpu_together=$cpu

failed=$(awk '$2 != 0' "$scratch/lone" "$scratch/together" | wc -l)
lost=0
for ((n = 1; n <= nodes; n++)); do
  expected=$rounds
  [ "$n" -eq 1 ] && expected=$((rounds + lone))
  counted=$(tally_of "$wall/USERREC.DAT" "Node $n")
  [ "$separate" = 1 ] && counted=$((counted + $(tally_of "$scratch/wall$n/USERREC.DAT" "Node $n")))
  [ "$counted" -eq "$expected" ] || lost=$((lost + expected - counted))
done
lone_median=$(percentile "$scratch/lone" 50)
p90=$(percentile "$scratch/together" 90)
echo "nodes=$nodes rounds=$rounds separate=$separate lone_median_ms=$lone_median" \
  "together_median_ms=$(percentile "$scratch/together" 50) together_p90_ms=$p90" \
  "together_max_ms=$(percentile "$scratch/together" 100)" \
  "p90_over_lone=$(awk -v a="$p90" -v b="$lone_median" 'BEGIN {printf "%.2f", a / b}')" \
  "lone_cpu_ms=$(awk -v c=$((cpu_lone - cpu_start)) -v n="$lone" 'BEGIN {printf "%.2f", c / n}')" \
  "together_cpu_ms=$(awk -v c=$((cpu_together - cpu_lone)) -v n=$((nodes * rounds)) 'BEGIN {printf "%.2f", c / n}')" \
  "failed=$failed lost=$lost"
[ "$failed" -eq 0 ] && [ "$lost" -eq 0 ]
