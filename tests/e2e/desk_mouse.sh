#!/usr/bin/env bash
# The desktop mouse in the window, seed 0: a double-click on the jack of
# diamonds is one move (onto the queen of clubs; the four of diamonds it
# uncovers stays, though it could go on the five of spades), a right click
# on that four then plays it as a tap does; a button lights up under the
# pointer.
. "$(dirname "$0")/lib/window.bash" "$@"

data="$tmp/data"
at_table "$data"

# World coordinates: the jack tops the fourth column at (0, 92); the four
# under it is still under (0, 100) once the jack has gone.
cat > "$tmp/script.txt" <<'SCRIPT'
1.00 move 20 500
1.10 screenshot plain.png
1.50 wdown 0 92
1.55 up
1.65 wdown 0 92
1.70 up
2.50 screenshot doubled.png
3.00 wrclick 0 100
3.80 move 207 920
4.00 screenshot hover.png
4.20 quit
SCRIPT
in_window --data-dir "$data" --seed 0 --script "$tmp/script.txt" --dump-table > "$tmp/out.txt" 2> "$tmp/err.txt"
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
expect_line() { grep -qxF "$1" "$tmp/out.txt"; }
check "the double-click moved the jack once" expect_line "PileTable2: (9d) Qc Jd"
check "the right click played the four as a tap" expect_line "PileTable5: (Ts) (6h) (2h) (4c) 5s 4d"
check "the card under the four turned up" expect_line "PileTable4: (7c) 7d"
[ "$fail" -eq 0 ] || cat "$tmp/out.txt"
# The Menu button (150..265 x 893..948) under the pointer, against the frame
# before: lit, while the Options button beside it is not.
menu=$(changed "$tmp/plain.png" "$tmp/hover.png" 155 897 260 944)
options=$(changed "$tmp/plain.png" "$tmp/hover.png" 30 897 135 944)
check "the button under the pointer is lit ($menu changed)" python3 -c "import sys; sys.exit(0 if float('$menu') > 0.5 else 1)"
check "the one beside it is not ($options changed)" python3 -c "import sys; sys.exit(0 if float('$options') < 0.01 else 1)"
exit $fail
