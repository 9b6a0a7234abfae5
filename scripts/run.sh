#!/usr/bin/env bash
# Builds korvali and korvali-drop when needed (build/run), then starts the
# door. With PCEXPRESS unset there is no board: a demo board is set up in
# demo/ (control file, a local caller named Sysop, board configuration) and
# the wall runs there in local mode. With PCEXPRESS set, the door runs in
# the current directory against that board. Arguments go to korvali.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALI_RUN_BUILD:-$root/build/run}

"$root/scripts/install-deps.sh"
targets=(korvali korvali-drop)
if [ ! -f "$build/build.ninja" ]; then
  echo "Building korvali in ${build#"$root"/} (the first time only: a minute or two;" \
    "the linker's warning about getaddrinfo is expected, docs/sysop.md says why)..." >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALI_TESTS=OFF >/dev/null
fi
# The build shows its progress when there is something to build (the first
# time, or after the sources changed), and says nothing otherwise.
if ! cmake --build "$build" --target "${targets[@]}" -- -n | grep '^ninja: no work to do' >/dev/null; then
  cmake --build "$build" --target "${targets[@]}" >&2
fi

korvali=$build/src/app/korvali
drop=$build/tools/korvali-drop/korvali-drop

if [ -n "${PCEXPRESS:-}" ]; then
  exec "$korvali" "$@"
fi

demo=$root/demo
mkdir -p "$demo"
if [ ! -f "$demo/KORVALI.CTL" ]; then
  printf '%s\r\n' "Bracketl=[" "Bracketr=]" "MakeBul=Y" "BulPath=WALLTOP" \
    "Color1=11" "Color2=08" "Color3=03" >"$demo/KORVALI.CTL"
fi
# A fresh call each time: the door writes the time left back at exit.
"$drop" --dir="$demo" --name=Sysop --comment="Demo board" --minutes=60 --ansi --local >/dev/null
cd "$demo"
PCEXPRESS=$demo exec "$korvali" "$@"
