#!/usr/bin/env bash
# The bad-input table: each row starts the door on a board with one
# damaged input and states the exit code it must end with. Passes when
# every row ends as stated, by itself (no signal, no sanitizer report).
#
#   scripts/stress/bad_input.sh
source "$(dirname "$0")/common.sh"
build_programs

board() {
  local dir=$scratch/$1
  rm -rf "$dir"
  make_wall "$dir"
  "$drop" --dir="$dir" --name="Tester" --minutes=60 --local >/dev/null
  echo "$dir"
}

pass=0
fail=0
# row NAME WANTED DIR KEYS [VAR=VALUE...]: KEYS as printf's %b takes
# them, or @FILE for the bytes of a file.
row() {
  local name=$1 want=$2 dir=$3 keys=$4
  shift 4
  local got=0
  if [[ "$keys" == @* ]]; then cp "${keys#@}" "$dir/keys"; else printf '%b' "$keys" >"$dir/keys"; fi
  (cd "$dir" && timeout 20 env "$@" "$korvali" /N0 <"$dir/keys" >"$dir/out" 2>"$dir/err") || got=$?
  if [ "$got" = "$want" ] && ! grep -q "Sanitizer" "$dir/err"; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAIL $name: exit $got, wanted $want" >&2
  fi
  printf '%-48s %4s %4s\n' "$name" "$want" "$got"
}

printf '%-48s %4s %4s\n' input wanted got
d=$(board ok); row "a good board (control)" 0 "$d" "n"
d=$(board noctl); rm "$d/KORVALI.CTL"; row "no KORVALI.CTL" 0 "$d" "n"
d=$(board binctl); head -c 4096 /dev/urandom >"$d/KORVALI.CTL"; row "KORVALI.CTL of random bytes" 0 "$d" "n"
d=$(board longline); head -c 100000 /dev/zero | tr '\0' 'C' >"$d/KORVALI.CTL"; row "KORVALI.CTL one 100 KB line" 0 "$d" "n"
d=$(board shortdrop); head -c 100 "$d/PCEDOOR.DA0" >"$d/x" && mv "$d/x" "$d/PCEDOOR.DA0"
row "drop file cut to 100 bytes" 100 "$d" "n"
d=$(board emptydrop); : >"$d/PCEDOOR.DA0"; row "empty drop file" 100 "$d" "n"
d=$(board randomdrop); head -c 742 /dev/urandom >"$d/PCEDOOR.DA0"
row "drop file of random bytes, local flag set" 0 "$d" "n"
d=$(board partwall); head -c 150 /dev/urandom >"$d/WALLREC.DAT"; row "WALLREC.DAT of 1.6 records" 0 "$d" "n"
d=$(board randomwall); head -c 94000 /dev/urandom >"$d/WALLREC.DAT"; row "WALLREC.DAT of 1000 random records" 0 "$d" "Yhello\rN"
d=$(board randomtally); head -c 33000 /dev/urandom >"$d/USERREC.DAT"; row "USERREC.DAT of 1000 random records" 0 "$d" "Yhello\rN"
d=$(board dirwall); rm "$d/WALLREC.DAT"; mkdir "$d/WALLREC.DAT"; row "WALLREC.DAT is a directory" 0 "$d" "n"
d=$(board dirtemp); mkdir "$d/WALLBACK.~~~"; row "WALLBACK.~~~ is a directory" 5 "$d" "Yhello\rN"
d=$(board badswitch); row "unknown line setting" 2 "$d" "n" DOOR_COM1=nonsense
d=$(board badtimeout); row "send timeout of 0 seconds" 2 "$d" "n" DOOR_SEND_TIMEOUT=0
d=$(board keys)
{ head -c 65536 /dev/urandom | tr -d 'yY\033'; printf n; } >"$scratch/random-keys"
row "keys: 64 KB of random bytes (no Esc, no y), then n" 0 "$d" "@$scratch/random-keys"
echo "rows=$((pass + fail)) passed=$pass failed=$fail"
[ "$fail" -eq 0 ]
