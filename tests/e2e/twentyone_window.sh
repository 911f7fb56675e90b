#!/usr/bin/env bash
# Twenty One in a window under a virtual display: in from the map's "Twenty
# One" button, through the four tutorial pages, one hand played with Stay, a
# press where the map's first level marker lies, out through EXIT. Checks the
# exit status and, in the screenshots, the Hit and Stay buttons, the cards of
# the hand, the result banner and the map after.
set -u
build="$(cd "${1:?usage: twentyone_window.sh BUILD_DIR}" && pwd)"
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

# Window pixels of a 540 x 960 window (half the 1080 x 1920 canvas): the
# map's "Twenty One" button (135, 870), the tutorial's forward button
# (370, 715), Stay (400, 860), the map's first marker (266, 440), EXIT (60, 30).
cat > "$tmp/script.txt" <<'SCRIPT'
# A first start: accept the privacy policy, page through the intro tutorial.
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
1.50 screenshot table.png
2.00 down 135 870
2.05 up
2.50 screenshot tutorial.png
3.00 down 370 715
3.05 up
3.50 down 370 715
3.55 up
4.00 down 370 715
4.05 up
4.50 down 370 715
4.55 up
8.00 screenshot hand.png
8.20 down 400 860
8.25 up
10.00 screenshot result.png
10.20 down 266 440
10.25 up
10.50 down 60 30
10.55 up
11.50 screenshot back.png
11.60 quit
SCRIPT

( cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$tmp/data" --size 540x960 --mute \
    --script "$tmp/script.txt" > "$tmp/out.txt" 2> "$tmp/err.txt" )
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$tmp/err.txt"
for shot in table tutorial hand result back; do
  check "$shot.png written" test -s "$tmp/$shot.png"
done
count() { python3 "$here/png_check.py" count "$tmp/$1" "${@:2}"; }
if [ "$fail" -eq 0 ]; then
  green_map=$(count table.png 60 850 210 890 26 128 89 12)
  check "the map shows its Twenty One button ($green_map pixels)" test "$green_map" -gt 2000
  changed=$(python3 "$here/png_check.py" changed "$tmp/table.png" "$tmp/tutorial.png" 0 0 540 960)
  check "the tutorial covers the table ($changed changed)" python3 -c "import sys; sys.exit(0 if float('$changed') > 0.8 else 1)"
  hit=$(count hand.png 35 820 245 900 51 153 77 8)
  stay=$(count hand.png 295 820 505 900 191 51 51 8)
  faces=$(count hand.png 160 500 430 660 252 252 248 8)
  # The deck is random: an opening 21 (about one hand in twenty) needs no
  # choice and shows its banner instead of Hit and Stay.
  opening21=$(count hand.png 20 410 520 480 245 237 204 8)
  if [ "$opening21" -gt 20000 ]; then
    check "an opening 21 withdrew Hit and Stay ($hit green pixels)" test "$hit" -lt 100
  else
    check "Hit is up ($hit green pixels)" test "$hit" -gt 10000
    check "Stay is up ($stay red pixels)" test "$stay" -gt 10000
  fi
  check "the hand's cards are face up ($faces light pixels)" test "$faces" -gt 5000
  cream=$(count result.png 20 410 520 480 245 237 204 8)
  loss=$(count result.png 20 410 520 480 191 38 38 8)
  check "the result banner shows ($cream cream, $loss red pixels)" test $((cream + loss)) -gt 20000
  gone=$(count result.png 35 820 245 900 51 153 77 8)
  check "Hit and Stay have left after the Stay ($gone green pixels)" test "$gone" -lt 100
  green_back=$(count back.png 60 850 210 890 26 128 89 12)
  back_hit=$(count back.png 35 820 245 900 51 153 77 8)
  check "EXIT gives the map back ($green_back button pixels, $back_hit Hit pixels)" test "$green_back" -gt 2000 -a "$back_hit" -lt 100
fi
exit "$fail"
