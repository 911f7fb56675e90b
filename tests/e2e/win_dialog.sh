#!/usr/bin/env bash
# A won game in the window: the win dialog shows its heading and its
# buttons, and NEXT GAME leads on (the panel goes, the table leaves its won
# state).
set -u
build="$(cd "${1:?usage: win_dialog.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
game="$build/apps/solitaire/solitaire"
if [ ! -x "$game" ]; then echo "no window build ($game): skipped"; exit 0; fi
for tool in xvfb-run python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/install-deps.sh installs it)"; exit 1; }
done
tmp="$(mktemp -d)"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # check DESCRIPTION CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

# Level 1 from the map (its marker, then PLAY on the start prompt), two taps
# on the stock start the clock, Q wins at once (a developer key), a press
# cuts the celebration short; then NEXT GAME (window pixels).
cat > "$tmp/script.txt" <<'SCRIPT'
# A first start: accept the privacy policy, page through the intro
# tutorial, open level 1 from the map and play it, close the rules tutorial.
# The pointer moves onto PLAY before the press: the press is taken by the
# map's path drawn beneath when the pointer was last over a level marker.
0.50 down 110 520
0.55 up
0.70 down 270 630
0.75 up
0.90 down 370 540
0.95 up
1.10 down 370 540
1.15 up
1.30 down 370 540
1.35 up
1.80 down 266 440
1.85 up
2.90 move 270 575
3.00 down 270 575
3.05 up
5.00 key escape
6.0 wdown 150 200
6.1 up
7.0 wdown 150 200
7.1 up
8.0 key Q
9.5 down 270 500
9.6 up
13.0 screenshot win.png
14.0 down 377 770
14.1 up
16.0 screenshot next.png
16.5 quit
SCRIPT

( cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$tmp/data" --size 540x960 --mute --debug-keys \
    --script "$tmp/script.txt" --dump-table > "$tmp/out.txt" 2> "$tmp/err.txt" )
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$tmp/err.txt"
check "the table left its won state" bash -c '! grep -qxF "state 6" "$1"' _ "$tmp/out.txt"
check "the table reported its state" grep -q "^state " "$tmp/out.txt"
for shot in win next; do check "$shot.png written" test -s "$tmp/$shot.png"; done
if [ -s "$tmp/win.png" ] && [ -s "$tmp/next.png" ]; then
  # Gold heading letters, the green NEXT GAME button, the blue MAP button.
  gold=$(python3 "$here/png_check.py" count "$tmp/win.png" 140 240 400 320 250 204 64 30)
  green=$(python3 "$here/png_check.py" count "$tmp/win.png" 285 745 470 795 41 158 77 12)
  blue=$(python3 "$here/png_check.py" count "$tmp/win.png" 70 745 255 795 51 115 204 12)
  check "gold heading drawn ($gold pixels)" test "$gold" -gt 1500
  check "NEXT GAME button drawn ($green pixels)" test "$green" -gt 5000
  check "MAP button drawn ($blue pixels)" test "$blue" -gt 5000
  # After NEXT GAME the panel is gone.
  gold2=$(python3 "$here/png_check.py" count "$tmp/next.png" 140 240 400 320 250 204 64 30)
  green2=$(python3 "$here/png_check.py" count "$tmp/next.png" 285 745 470 795 41 158 77 12)
  check "no heading after NEXT GAME ($gold2 gold pixels)" test "$gold2" -lt 200
  check "no NEXT GAME button after it ($green2 green pixels)" test "$green2" -lt 500
fi
exit "$fail"
