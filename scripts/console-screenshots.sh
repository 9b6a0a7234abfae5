#!/usr/bin/env bash
# Makes the pictures of the sysop's console in docs/: the status bar's page
# 1 and page 5, and a chat, as the sysop sees them. The door runs in tmux
# with a telnet caller in a second window; the sysop's pane is captured
# with its colours, turned into an 80-column .BIN image (character and
# attribute pairs, CP437) and rendered by ansilove. Needs tmux, telnet,
# python3 and ansilove (Debian packages), and a build of korvali and
# korvali-drop (default build/run, as scripts/run.sh makes it).
#
#   scripts/console-screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/run}" && pwd)
korvali=$build/src/app/korvali
drop=$build/tools/korvali-drop/korvali-drop
for tool in tmux telnet python3 ansilove; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool" >&2; exit 1; }
done

board=$(mktemp -d)
session=korvali-shots-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$board"' EXIT
cd "$board"
printf '%s\r\n' "Bracketl=[" "Bracketr=]" "Color1=11" "Color2=08" "Color3=03" >KORVALI.CTL
"$drop" --name="Night Owl" --second-name="Owl From The Woods" \
  --comment="Calls every night at three" --minutes=45 --remote --com=1 --access=60 >/dev/null
printf '\033[1;33m  *** The sysop breaks in for a chat ***\033[0m\r\n' >chatstar
printf '\033[1;33m  *** Back to the wall ***\033[0m\r\n' >chatend

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
tmux new-session -d -s "$session" -x 80 -y 25 -n sysop \
  "cd '$board' && TERM=xterm-256color PCEXPRESS='$board' DOOR_COM1=listen:127.0.0.1:$port,telnet '$korvali'; sleep 5"
sleep 1
tmux new-window -d -t "$session" -n caller "telnet 127.0.0.1 $port"
sleep 2

# The sysop's pane as a .BIN picture: SGR colours back to PC attributes,
# the glyphs back to CP437.
shot() {
  tmux capture-pane -t "$session:sysop" -p -e -N | python3 -c '
import sys
# ANSI colour order to PC colour numbers.
pc = [0, 4, 2, 6, 1, 5, 3, 7]
low = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
      "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
def glyph(ch):
    if ch in low:
        return low.index(ch) + 1
    if ch == "\u2302":
        return 0x7F
    try:
        return ch.encode("cp437")[0]
    except UnicodeEncodeError:
        return ord("?")
out = bytearray()
# tmux carries the colours from one line to the next.
fg, bg, bold, blink = 7, 0, False, False
for line in sys.stdin.read().split("\n")[:25]:
    cells = []
    i = 0
    while i < len(line):
        if line[i] == "\x1b" and line[i + 1:i + 2] == "[":
            j = i + 2
            while j < len(line) and not line[j].isalpha():
                j += 1
            params = [int(p) if p else 0 for p in line[i + 2:j].split(";")]
            k = 0
            while k < len(params):
                p = params[k]
                if p == 0:
                    fg, bg, bold, blink = 7, 0, False, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p == 5:
                    blink = True
                elif p == 25:
                    blink = False
                elif 30 <= p <= 37:
                    fg = pc[p - 30]
                elif p == 39:
                    fg = 7
                elif 40 <= p <= 47:
                    bg = pc[p - 40]
                elif p == 49:
                    bg = 0
                elif 90 <= p <= 97:
                    fg = pc[p - 90] + 8
                elif 100 <= p <= 107:
                    bg = pc[p - 100]
                elif p in (38, 48) and k + 2 < len(params) and params[k + 1] == 5:
                    n = params[k + 2]
                    c = pc[n % 8] + (8 if 8 <= n < 16 else 0) if n < 16 else 7
                    if p == 38:
                        fg = c
                    else:
                        bg = c & 7
                    k += 2
                k += 1
            i = j + 1
            continue
        f = fg | (8 if bold and fg < 8 else 0)
        cells.append((glyph(line[i]), f | (bg & 7) << 4 | (0x80 if blink else 0)))
        i += 1
    cells = (cells + [(32, 7)] * 80)[:80]
    for ch, attr in cells:
        out += bytes([ch, attr])
out += bytes([32, 7]) * 80 * max(0, 25 - len(out) // 160)
sys.stdout.buffer.write(out)
' >"$board/$1.bin"
  ansilove -q -c 80 -o "$root/docs/$1.png" "$board/$1.bin"
  echo "docs/$1.png"
}

sysop() { tmux send-keys -t "$session:sysop" "$@"; sleep 0.5; }
caller() { tmux send-keys -t "$session:caller" "$@"; sleep 0.5; }

sysop S-IC     # VIP on
sysop F1
shot console-page1
sysop F5
shot console-page5
sysop M-c
caller "Hi sysop, is the wall down tonight?" Enter
sysop "Nope, it is up and waiting for your liner." Enter
caller "Great, on my way!"
shot console-chat
sysop Escape
sysop M-h
