#!/usr/bin/env bash
# A full disk under the wall and the drop file: on a small tmpfs of its
# own (as root, or else in a user and mount namespace of its own through
# unshare -rm; with neither, run it as root), a node with DOOR.SYS and the
# bulletins made after every liner visits ROUNDS times (default 50), the
# disk filled each time up to a different number of free blocks (0 to 7),
# so that the door runs out of room at a different step: the data files,
# a bulletin, DOOR.SYS. After every visit DOOR.SYS and both bulletins are
# whole (the old file or the new one), the data files hold whole records,
# no temporary file is left, and a visit that did not end with 0 named a
# file and the system's reason.
#
#   scripts/stress/full_disk.sh [ROUNDS]
if [ "$(id -u)" -ne 0 ] && [ -z "${KORVALI_FULL_DISK_INNER:-}" ]; then
  if unshare -rm true 2>/dev/null; then
    KORVALI_FULL_DISK_INNER=1 exec unshare -rm "$0" "$@"
  fi
  echo "full_disk.sh: needs root, or unshare -rm (user namespaces), to mount a small tmpfs" >&2
  exit 2
fi
source "$(dirname "$0")/common.sh"
rounds=${1:-50}
build_programs

disk=$scratch/disk
mkdir -p "$disk"
mount -t tmpfs -o size=256k tmpfs "$disk"
trap 'umount "$disk" 2>/dev/null; cleanup' EXIT
wall=$disk/wall
node=$disk/node
make_wall "$wall"
printf 'MakeBul=Y\r\nBulPath=WALLTOP\r\n' >>"$wall/KORVALI.CTL"
mkdir -p "$node"
door_sys Filler >"$node/DOOR.SYS"
block=$(stat -f -c %S "$disk")

failed_visits=0
unnamed=0
broken=0
for ((r = 1; r <= rounds; r++)); do
  rm -f "$disk/filler"
  # Filled, then as many blocks given back as this round leaves free.
  dd if=/dev/zero of="$disk/filler" bs="$block" 2>/dev/null || true
  free_blocks=$((r % 8))
  [ "$free_blocks" -eq 0 ] || truncate -s "-$((free_blocks * block))" "$disk/filler"
  code=0
  (cd "$wall" && exec "$korvali" "/P:$node/" >/dev/null 2>"$scratch/err" < <(printf 'Yliner %d\rN' "$r")) ||
    code=$?
  if [ "$code" -ne 0 ]; then
    failed_visits=$((failed_visits + 1))
    echo "exit $code: $(tr '\n' ' ' <"$scratch/err")" >>"$scratch/failures"
    # "Runtime error N", then the file and the reason.
    if ! grep -q "^Runtime error $code\$" "$scratch/err" ||
      ! grep -q ': .*space\|: .*large\|: .*kept' "$scratch/err"; then
      unnamed=$((unnamed + 1))
      echo "round $r (free $free_blocks): exit $code without a file and a reason:" >&2
      cat "$scratch/err" >&2
    fi
  fi
  for f in "$node/DOOR.SYS" "$wall/WALLTOP.ANS" "$wall/WALLTOP.ASC"; do
    whole "$f" || {
      broken=$((broken + 1))
      echo "round $r (free $free_blocks): $f is not whole ($(stat -c %s "$f") bytes)" >&2
    }
  done
  for f in WALLREC.DAT:94 USERREC.DAT:33; do
    size=$(stat -c %s "$wall/${f%:*}")
    [ $((size % ${f#*:})) -eq 0 ] || {
      broken=$((broken + 1))
      echo "round $r: ${f%:*} is $size bytes" >&2
    }
  done
done
[ -s "$scratch/failures" ] && sort "$scratch/failures" | uniq -c | sed 's/^/  /'
leftovers=$(find "$wall" "$node" -name '*.~~~' -o -name '.*.new' | wc -l)
echo "rounds=$rounds failed_visits=$failed_visits unnamed_failures=$unnamed not_whole=$broken" \
  "temporaries_left=$leftovers saved=$(($(stat -c %s "$wall/WALLREC.DAT") / 94))"
[ "$unnamed" -eq 0 ] && [ "$broken" -eq 0 ] && [ "$leftovers" -eq 0 ]
