#!/usr/bin/env bash
# The game in a window under a virtual display: deal seed 0, tap the stock,
# drag the jack of diamonds onto the queen of clubs, take screenshots, quit.
# Checks the exit status, the piles printed at the end and that the frames
# show cards (not an empty table) and changed where the moves happened.
. "$(dirname "$0")/lib/window.bash" "$@"

# World coordinates: stock at (150, 200); the jack of diamonds tops the fourth
# tableau pile (x 0, three face-down cards above it at y 96); the queen of
# clubs tops the second (x -100, y 112).
# A first start: accept the privacy policy (toggle, then Continue), page
# through the intro tutorial, close the rules tutorial of the first deal.
{ first_start_steps; cat <<'SCRIPT'; } > "$tmp/script.txt"
2.00 key escape
2.90 screenshot before.png
3.00 wdown 150 200
3.10 up
3.50 wdown 0 92
3.55 wmove -20 94
3.60 wmove -50 98
3.65 wmove -80 100
3.70 wmove -100 102
3.80 up
5.00 screenshot after.png
5.10 quit
SCRIPT

( cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$tmp/data" --size 540x960 --seed 0 --mute \
    --script "$tmp/script.txt" --dump-table --screenshot "$tmp/last.png" > "$tmp/out.txt" 2> "$tmp/err.txt" )
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$tmp/err.txt"

expect_line() { grep -qxF "$1" "$tmp/out.txt"; }
check "still playing" expect_line "state 0"
check "stock tapped: one card in the waste" expect_line "PileWaste: 5c"
check "stock gave its top card" expect_line "PileDraw: (9s) (8d) (8h) (Jh) (Js) (Tc) (5h) (6s) (5d) (Qd) (3s) (Th) (Qs) (As) (Ah) (3c) (2d) (8c) (6d) (3d) (Ks) (4s) (8s)"
check "jack of diamonds on the queen of clubs" expect_line "PileTable2: (9d) Qc Jd"
check "the card under the jack turned up" expect_line "PileTable4: (7c) (7d) 4d"
check "other piles untouched" expect_line "PileTable7: (7s) (Jc) (7h) (Td) (Ad) (2c) Qh"
[ "$fail" -eq 0 ] || { echo "--- table:"; cat "$tmp/out.txt"; }

for shot in before after last; do
  check "$shot.png written" test -s "$tmp/$shot.png"
done
if [ -s "$tmp/after.png" ] && [ -s "$tmp/before.png" ]; then
  read -r w h colours covered < <(python3 "$here/png_check.py" stats "$tmp/after.png")
  check "screenshot is 540 x 960 (got ${w}x${h})" test "$w" -eq 540 -a "$h" -eq 960
  check "screenshot has many colours, not a blank frame (got $colours)" test "$colours" -gt 200
  check "cards cover much of the table (got $covered)" python3 -c "import sys; sys.exit(0 if float('$covered') > 0.15 else 1)"
  # Card faces: near-white pixels; red suits: strong red pixels.
  white=$(count "$tmp/after.png" 0 0 540 960 252 252 248 6)
  red=$(count "$tmp/after.png" 0 0 540 960 200 24 36 40)
  check "card faces drawn ($white light pixels)" test "$white" -gt 20000
  check "red suits drawn ($red red pixels)" test "$red" -gt 500
  # Pixel boxes (top-left origin) of the waste and of the second and fourth
  # tableau piles below their top cards: the moves changed them.
  waste=$(changed "$tmp/before.png" "$tmp/after.png" 290 180 350 270)
  second=$(changed "$tmp/before.png" "$tmp/after.png" 110 380 160 420)
  stock=$(changed "$tmp/before.png" "$tmp/after.png" 0 180 40 270)
  check "waste changed ($waste)" python3 -c "import sys; sys.exit(0 if float('$waste') > 0.3 else 1)"
  check "second pile grew ($second)" python3 -c "import sys; sys.exit(0 if float('$second') > 0.3 else 1)"
  check "the left edge of the table did not change ($stock)" python3 -c "import sys; sys.exit(0 if float('$stock') < 0.01 else 1)"
fi

# The protected store's key number comes from the global generator, which
# each start seeds from the clock: fresh data folders started one after the
# other get different numbers (three starts: all three equal by chance once
# in 810 000 runs). --random-seed makes a start repeat. The first save of
# the settings (start-up's own, or the click where the draw mode button sits
# on the table) stores the key record with them.
printf '2.0 down 344 920\n2.1 up\n2.5 quit\n' > "$tmp/save.txt"
key_record() { # data folder
  python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute("select sval from prefs where key=?", ("abcdefgh",)).fetchone(); print(r[0] if r else "")' "$1/settings.db"
}
start_fresh() { # name, extra options...
  local name="$1"; shift
  xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$tmp/$name/data" --size 540x960 --mute --script "$tmp/save.txt" "$@" > /dev/null 2>&1
}
keys=()
for n in 1 2 3; do
  start_fresh "fresh$n"
  keys+=("$(key_record "$tmp/fresh$n/data")")
done
check "each start stored a key record (${keys[*]})" test -n "${keys[0]}" -a -n "${keys[1]}" -a -n "${keys[2]}"
distinct=$(printf '%s\n' "${keys[@]}" | sort -u | wc -l)
check "fresh installations draw different key numbers ($distinct distinct of 3)" test "$distinct" -ge 2
start_fresh seeded1 --random-seed 5
start_fresh seeded2 --random-seed 5
a="$(key_record "$tmp/seeded1/data")"; b="$(key_record "$tmp/seeded2/data")"
check "--random-seed repeats the key number ($a, $b)" test -n "$a" -a "$a" = "$b"

# Bad options get a message and status 2; --help the usage and status 0.
for args in "--frames 0" "--seed 4294967297" "--data-dir ''" "--size 10x10" "--random-seed x" \
            "'solitaire://reset-password?code=a b'" "solitaire://reset-password?lang=en" "solitaire://other?code=abc"; do
  eval "set -- $args"
  "$game" "$@" > /dev/null 2> "$tmp/opt.txt"
  status=$?
  check "refused with a message: $args (status $status)" test "$status" -eq 2 -a -s "$tmp/opt.txt"
done
"$game" --help > "$tmp/help.txt" 2>&1
status=$?
check "--help: status 0 (got $status)" test "$status" -eq 0
check "--help: the usage" grep -q "^usage: solitaire" "$tmp/help.txt"
check "--help: names --debug-keys" grep -q -- "--debug-keys" "$tmp/help.txt"
check "--help: names the reset link" grep -q "solitaire://reset-password?code=CODE" "$tmp/help.txt"

# Without a display the program says so and fails.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game" --data-dir "$tmp/nodisplay" --mute --frames 1 > /dev/null 2> "$tmp/nodisplay.txt"
status=$?
check "no display: non-zero status (got $status)" test "$status" -ne 0
check "no display: clear message" grep -q "cannot open the display" "$tmp/nodisplay.txt"
exit "$fail"
