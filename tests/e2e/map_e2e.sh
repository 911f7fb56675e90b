#!/usr/bin/env bash
# The level map in a window under a virtual display. With level 1 of velmark 1
# already gold, the map shows its castle, path and markers; tapping level 2
# opens the start prompt; PLAY deals that level's seed (deal number 1 of the
# seed list). Then a won game of level 1 replayed from a saved game puts a
# crown into a fresh progress file and onto the map.
. "$(dirname "$0")/lib/window.bash" "$@"
root="$(cd "$here/../.." && pwd)"
trap '[ -n "${KEEP:-}" ] && cp -r "$tmp"/. "$KEEP"/; rm -rf "$tmp"' EXIT
run() { # run DATA_DIR SCRIPT OUT [extra options]
  local data="$1" script="$2" out="$3"; shift 3
  in_window --data-dir "$data" --script "$script" --dump-table "$@" > "$out" 2> "$out.err"
}
seed_of() { sed -n "$(( $1 + 1 ))p" "$root/resources/draw3wins" | cut -d, -f1; }
zeros() { python3 -c "import sys; print(','.join(['$1'] + ['0'] * 99))"; }

# 1. Level 2 from the map.
mkdir -p "$tmp/a"
"$build/apps/savetool/savetool" calendar "$(zeros 1)" "$tmp/a/calendar.dat" > /dev/null
# Markers at 540 x 960: level 1 centred at (266, 437), level 2 a row higher;
# the prompt's PLAY button at (270, 575).
cat > "$tmp/a.txt" <<SCRIPT
$intro
1.00 screenshot map.png
1.15 move 266 391
1.20 down 266 391
1.30 up
2.00 screenshot prompt.png
2.10 move 270 575
2.20 down 270 575
2.30 up
3.50 screenshot table.png
3.60 quit
SCRIPT
returning "$tmp/a"
run "$tmp/a" "$tmp/a.txt" "$tmp/a.out"
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
check "playing after PLAY" grep -qxF "state 0" "$tmp/a.out"
"$build/apps/deal/deal" "$(seed_of 1)" | tail -n +2 > "$tmp/want.txt"
grep '^PileTable\|^PileDraw' "$tmp/a.out" > "$tmp/got.txt"
check "the table holds deal number 1 (seed $(seed_of 1))" cmp -s "$tmp/want.txt" "$tmp/got.txt"
if [ -s "$tmp/map.png" ] && [ -s "$tmp/prompt.png" ] && [ -s "$tmp/table.png" ]; then
  # Gold crown on level 1, the plaque of the current level 2, grey locks above.
  check "gold marker on level 1" test "$(count "$tmp/map.png" 240 420 295 460 250 206 70 30)" -gt 150
  check "current marker on level 2" test "$(count "$tmp/map.png" 240 372 295 412 255 236 170 20)" -gt 150
  check "locked markers above" test "$(count "$tmp/map.png" 240 260 295 370 150 150 158 12)" -gt 150
  check "the castle stands above the path" test "$(count "$tmp/map.png" 160 100 380 270 96 150 70 20)" -gt 500
  # The lives box at the top right, across from the gems, as over the table.
  check "the lives box at the top right" test "$(count "$tmp/map.png" 372 112 498 148 101 32 40 14)" -gt 3000
  check "the prompt covers the map" python3 -c "import sys; sys.exit(0 if float('$(python3 "$here/png_check.py" changed "$tmp/map.png" "$tmp/prompt.png" 100 320 440 640)') > 0.5 else 1)"
  check "cards on the table" test "$(count "$tmp/table.png" 0 0 540 960 252 252 248 6)" -gt 20000
else
  check "screenshots written" false
fi

# 2. A won level 1 replayed from its saved game: the crown reaches the file and the map.
mkdir -p "$tmp/b" "$tmp/rec"
"$build/apps/selfplay/selfplay" --from "$(seed_of 0)" --draw 3 --wins 1 --record "$tmp/rec" > /dev/null 2>&1
cp "$tmp/rec/$(seed_of 0).dat" "$tmp/b/gameState.dat"
returning "$tmp/b"
printf '%s\n3.00 quit\n' "$intro" > "$tmp/b.txt"
run "$tmp/b" "$tmp/b.txt" "$tmp/b.out"
"$build/apps/savetool/savetool" dump "$tmp/b/calendar.dat" > "$tmp/b.json"
check "level 1 gold in calendar.dat" grep -q '"flags":\[1,0,0' "$tmp/b.json"
# This start is a return visit: today's daily dialog counts as seen (a day
# ahead whatever the time zone), so it does not cover the crown.
python3 -c '
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1] + "/settings.db")
ticks = (719162 * 86400 + int(time.time()) + 86400) * 10**7
c.execute("INSERT OR REPLACE INTO prefs(key, kind, sval) VALUES(?, 2, ?)", ("theRewardDate", str(ticks)))
c.commit()' "$tmp/b"
printf '%s\n1.00 screenshot crown.png\n1.10 quit\n' "$intro" > "$tmp/c.txt"
run "$tmp/b" "$tmp/c.txt" "$tmp/c.out"
check "map shown again" grep -qxF "state 2" "$tmp/c.out"
if [ -s "$tmp/crown.png" ]; then
  check "the crown is on the map" test "$(count "$tmp/crown.png" 240 420 295 460 250 206 70 30)" -gt 150
fi
# 3. A sideways swipe on the path's empty area slides to velmark 2, closed:
# its castle is grey and the map says why.
mkdir -p "$tmp/d"
cat > "$tmp/d.txt" <<SCRIPT
$intro
1.00 down 420 520
1.05 move 400 521
1.10 move 300 522
1.15 move 200 523
1.20 move 100 523
1.25 up
3.00 screenshot swiped.png
3.10 quit
SCRIPT
returning "$tmp/d"
run "$tmp/d" "$tmp/d.txt" "$tmp/d.out"
if [ -s "$tmp/swiped.png" ]; then
  check "velmark 2's grey castle after the swipe" test "$(count "$tmp/swiped.png" 160 100 380 270 130 130 130 6)" -gt 500
  check "velmark 1's green hill is gone" test "$(count "$tmp/swiped.png" 160 100 380 270 96 150 70 20)" -lt 50
  check "the locked message is up" test "$(count "$tmp/swiped.png" 60 340 480 620 26 31 46 6)" -gt 20000
else
  check "swipe screenshot written" false
fi
# 4. On the start that installs the game, level 1 is won (Q, a developer key)
# and the win panel's MAP leads back: the map with its new crown and its
# challenge entries, no "WELCOME BACK" over it (that waits for a later start).
mkdir -p "$tmp/e"
cat > "$tmp/e.txt" <<SCRIPT
$intro
1.15 move 266 437
1.20 down 266 437
1.30 up
2.10 move 270 575
2.20 down 270 575
2.30 up
4.00 key Q
5.50 down 270 500
5.60 up
8.50 move 162 770
8.60 down 162 770
8.70 up
10.50 screenshot back.png
11.00 quit
SCRIPT
returning "$tmp/e"
run "$tmp/e" "$tmp/e.txt" "$tmp/e.out" --debug-keys
if [ -s "$tmp/back.png" ]; then
  check "the new crown on the map after the win" test "$(count "$tmp/back.png" 240 420 295 460 250 206 70 30)" -gt 150
  check "no daily dialog over the map on the first start" test "$(count "$tmp/back.png" 60 170 480 640 30 36 52 10)" -lt 20000
  check "the Daily Challenge button is up" test "$(count "$tmp/back.png" 170 735 370 785 217 115 38 20)" -gt 5000
  check "the Spin button is up" test "$(count "$tmp/back.png" 430 735 510 785 140 64 178 20)" -gt 2000
else
  check "win screenshot written" false
fi
[ "$fail" -eq 0 ] || { cat "$tmp"/*.err 2>/dev/null | tail -20; }
exit "$fail"
