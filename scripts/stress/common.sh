# shellcheck shell=bash
# Shared by the stress campaigns: builds the programs (Release, in
# build/stress unless KORVALI_STRESS_BUILD says otherwise; KORVALI_STRESS_DOOR
# runs another door binary, to set two builds side by side) and makes a
# scratch directory that is removed at exit (KORVALI_STRESS_KEEP=1 keeps it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KORVALI_STRESS_BUILD:-$root/build/stress}

build_programs() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" --target korvali korvali-drop "$@" >/dev/null
  korvali=${KORVALI_STRESS_DOOR:-$build/src/app/korvali}
  drop=$build/tools/korvali-drop/korvali-drop
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvali-stress-XXXXXX")
cleanup() {
  if [ "${KORVALI_STRESS_KEEP:-0}" = 1 ]; then
    echo "scratch kept in $scratch" >&2
  else
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT

# A wall directory with its control file and empty data files.
make_wall() {
  mkdir -p "$1"
  printf 'Bracketl=[\r\nBracketr=]\r\n' >"$1/KORVALI.CTL"
  : >"$1/WALLREC.DAT"
  : >"$1/USERREC.DAT"
}

# The count of a caller's tally record in a USERREC.DAT (0 when none):
# 33-byte records, a counted name of 30, a 16-bit little-endian count.
tally_of() {
  local file=$1 name=$2 size count=0 i n len rec
  size=$(stat -c %s "$file")
  for ((i = 0; i + 33 <= size; i += 33)); do
    len=$(od -An -tu1 -j "$i" -N1 "$file" | tr -d ' ')
    rec=$(dd if="$file" bs=1 skip=$((i + 1)) count="$len" 2>/dev/null)
    if [ "$rec" = "$name" ]; then
      n=$(od -An -tu2 -j $((i + 31)) -N2 "$file" | tr -d ' ')
      count=$((count + n))
    fi
  done
  echo "$count"
}

# Milliseconds on the monotonic-ish wall clock, for durations.
now_ms() { date +%s%3N; }

# A local caller's DOOR.SYS for the given name: 52 lines, the ones the
# door reads filled in (node 0, 600 minutes, no ANSI).
door_sys() {
  local name=$1 i
  for ((i = 1; i <= 52; i++)); do
    case $i in
      1) printf 'COM0:\r\n' ;; 2 | 4 | 5) printf '0\r\n' ;;
      10) printf '%s\r\n' "$name" ;; 11) printf 'Here\r\n' ;; 15) printf '50\r\n' ;;
      16) printf '9\r\n' ;; 18) printf '36000\r\n' ;; 19) printf '600\r\n' ;;
      20) printf 'NG\r\n' ;; 21) printf '25\r\n' ;; *) printf '\r\n' ;;
    esac
  done
}

# Whether a file is whole: a DOOR.SYS of its 52 lines; a bulletin of its
# 23 lines that ends with its last one (the ANSI one moves the cursor back
# there, the plain one closes the box). A bulletin not made yet is whole.
lines_of() { tr -cd '\n' <"$1" | wc -c; }
ends_with() {
  [ "$(tail -c "$((${#2} / 2))" "$1" | od -An -tx1 | tr -d ' \n')" = "$2" ]
}
whole() {
  local file=$1
  case $file in
    *.SYS) [ -e "$file" ] && [ "$(lines_of "$file")" -eq 52 ] ;;
    *.ANS) [ ! -e "$file" ] || { [ "$(lines_of "$file")" -eq 23 ] && ends_with "$file" 1b5b323535440d0a; } ;;
    *.ASC) [ ! -e "$file" ] || { [ "$(lines_of "$file")" -eq 23 ] && ends_with "$file" d9c0c4d90d0a; } ;;
  esac
}

# A sleep without a process: a read that times out on a pipe nobody
# writes to.
exec {never_written}<> <(:)
nap() { read -rt "$1" -u "$never_written" || true; }
