#!/usr/bin/env bash
# A whole deal won with keys alone in the window: seed 0 for a returning
# player, the keys of keyboard_win.keys (no pointer event at all), the
# completion question answered with Return. Checks the foundations at the
# end and that the keyboard cursor is drawn mid-game.
. "$(dirname "$0")/lib/window.bash" "$@"

data="$tmp/data"
at_table "$data"

# The keys start at 2 s, at half their spacing in the file (three frames
# apart); a screenshot after the first column key shows the cursor and the
# picked card; completion ends well within 8 s of the last key.
awk '!/^#/ && NF { printf "%.2f %s %s\n", $1 / 2 + 2.0, $2, $3 }' "$here/keyboard_win.keys" > "$tmp/script.txt"
grep -q . "$tmp/script.txt" || { echo "FAIL no keys read"; exit 1; }
check "the script has no pointer event" bash -c '! grep -qE " (w?down|w?move|up|w?rclick) " "$1"' _ "$tmp/script.txt"
last=$(tail -1 "$tmp/script.txt" | cut -d' ' -f1)
{ echo "2.07 screenshot picked.png"; cat "$tmp/script.txt"; echo "$(python3 -c "print($last + 8)") quit"; } | sort -s -n -k1,1 > "$tmp/full.txt"

in_window --data-dir "$data" --seed 0 --script "$tmp/full.txt" --dump-table > "$tmp/out.txt" 2> "$tmp/err.txt"
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || tail -20 "$tmp/err.txt"
# Won: the win state (the celebration has taken the cards off by then) and
# the win's own event, in draw one.
check "the game is won (state 6)" grep -qx "state 6" "$tmp/out.txt"
check "the win is reported" grep -q '"win_game_d1"' "$data/events.jsonl"
check "nothing is left in the stock or the waste" bash -c '! grep -qE "^Pile(Draw|Waste): ." "$1"' _ "$tmp/out.txt"
[ "$fail" -eq 0 ] || cat "$tmp/out.txt"

# The cursor (light blue) and the picked card's outline (orange) are drawn.
if [ -s "$tmp/picked.png" ]; then
  blue=$(count picked.png 0 0 540 960 77 191 255 30)
  orange=$(count picked.png 0 0 540 960 255 140 26 30)
  check "the cursor is drawn ($blue pixels)" test "$blue" -gt 100
  check "the picked card is outlined ($orange pixels)" test "$orange" -gt 100
else
  check "picked.png written" false
fi
exit $fail
