#!/usr/bin/env bash
# A won game in the window: the win dialog shows its heading and its
# buttons, and NEXT GAME leads on (the panel goes, the table leaves its won
# state).
. "$(dirname "$0")/lib/window.bash" "$@"

# A first start with level 1 on the table, two taps on the stock start the
# clock, Q wins at once (a developer key), a press cuts the celebration
# short; then NEXT GAME (window pixels).
{ first_level_steps; stock_taps; cat <<'SCRIPT'; } > "$tmp/script.txt"
8.0 key Q
9.5 down 270 500
9.6 up
13.0 screenshot win.png
14.0 down 377 770
14.1 up
16.0 screenshot next.png
16.5 quit
SCRIPT

in_window --data-dir "$tmp/data" --debug-keys --script "$tmp/script.txt" --dump-table > "$tmp/out.txt" 2> "$tmp/err.txt"
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$tmp/err.txt"
check "the table left its won state" bash -c '! grep -qxF "state 6" "$1"' _ "$tmp/out.txt"
check "the table reported its state" grep -q "^state " "$tmp/out.txt"
for shot in win next; do check "$shot.png written" test -s "$tmp/$shot.png"; done
if [ -s "$tmp/win.png" ] && [ -s "$tmp/next.png" ]; then
  # Gold heading letters, the green NEXT GAME button, the blue MAP button.
  gold=$(count "$tmp/win.png" 140 240 400 320 250 204 64 30)
  green=$(count "$tmp/win.png" 285 745 470 795 41 158 77 12)
  blue=$(count "$tmp/win.png" 70 745 255 795 51 115 204 12)
  check "gold heading drawn ($gold pixels)" test "$gold" -gt 1500
  check "NEXT GAME button drawn ($green pixels)" test "$green" -gt 5000
  check "MAP button drawn ($blue pixels)" test "$blue" -gt 5000
  # After NEXT GAME the panel is gone.
  gold2=$(count "$tmp/next.png" 140 240 400 320 250 204 64 30)
  green2=$(count "$tmp/next.png" 285 745 470 795 41 158 77 12)
  check "no heading after NEXT GAME ($gold2 gold pixels)" test "$gold2" -lt 200
  check "no NEXT GAME button after it ($green2 green pixels)" test "$green2" -lt 500
fi

# The panel's DAILY CHALLENGE: the day's challenges open over the map (its
# parchment shows beside them, not the table's green), and their X leaves the
# map with no game menu opened under them.
{ first_level_steps; cat <<'SCRIPT'; } > "$tmp/challenges.txt"
8.0 key Q
9.5 down 270 500
9.6 up
13.0 move 270 680
13.05 down 270 680
13.10 up
14.0 screenshot challenges.png
14.5 move 475 140
14.55 down 475 140
14.60 up
15.5 screenshot closed.png
16.0 quit
SCRIPT
in_window --data-dir "$tmp/data2" --debug-keys --script "$tmp/challenges.txt" > "$tmp/out2.txt" 2> "$tmp/err2.txt"
check "challenges run: exit status 0" test "$?" -eq 0
for shot in challenges closed; do check "$shot.png written" test -s "$tmp/$shot.png"; done
if [ -s "$tmp/challenges.png" ] && [ -s "$tmp/closed.png" ]; then
  parchment=$(count "$tmp/challenges.png" 10 300 28 600 205 173 119 20)
  green=$(count "$tmp/challenges.png" 10 300 28 600 24 104 58 12)
  panel=$(count "$tmp/challenges.png" 60 300 480 600 26 36 69 6)
  check "the challenge panel is up ($panel pixels)" test "$panel" -gt 50000
  check "the map lies beside it ($parchment parchment, $green table pixels)" test "$parchment" -gt 3000 -a "$green" -lt 100
  menu=$(count "$tmp/closed.png" 80 300 460 650 26 31 46 4)
  mapped=$(count "$tmp/closed.png" 10 300 28 600 205 173 119 20)
  check "after X: no game menu ($menu menu pixels)" test "$menu" -lt 200
  check "after X: the map ($mapped parchment pixels)" test "$mapped" -gt 3000
fi
exit "$fail"
