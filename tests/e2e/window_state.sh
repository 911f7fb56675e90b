#!/usr/bin/env bash
# The window as it was left: its size from the settings store at the next
# start, F11 on a display without a window manager covering the whole
# display with a drawn table (not a blank window), and the full-screen
# state kept for the next start; --size overrides what was kept.
. "$(dirname "$0")/lib/window.bash" "$@"

data="$tmp/data"
at_table "$data"
setting() { # setting KEY VALUE: an integer in the settings store
  python3 -c '
import sqlite3, sys
c = sqlite3.connect(sys.argv[1] + "/settings.db")
c.execute("INSERT OR REPLACE INTO prefs(key, kind, ival) VALUES(?, 0, ?)", (sys.argv[2], int(sys.argv[3])))
c.commit()' "$data" "$1" "$2"
}
value() { # value KEY: an integer kept in the settings store
  python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1] + "/settings.db").execute("select ival from prefs where key=?", (sys.argv[2],)).fetchone(); print(r[0] if r else "")' "$data" "$1"
}
setting window_width 720
setting window_height 600
size() { python3 "$here/png_check.py" stats "$1" | cut -d' ' -f1,2; }
screen="-screen 0 1024x768x24"
run() { ( cd "$tmp" && xvfb-run -a -s "$screen" "$game" --data-dir "$data" --mute --seed 0 "$@" > /dev/null 2> "$tmp/err.txt" ); }

run --frames 20 --screenshot "$tmp/kept.png"
check "the kept size opens (got $(size "$tmp/kept.png"))" test "$(size "$tmp/kept.png")" = "720 600"

printf '%s\n' '1.0 key f11' '2.0 screenshot full.png' '2.5 quit' > "$tmp/f11.txt"
run --script "$tmp/f11.txt"
check "F11 covers the display (got $(size "$tmp/full.png"))" test "$(size "$tmp/full.png")" = "1024 768"
read -r _ _ colours covered < <(python3 "$here/png_check.py" stats "$tmp/full.png")
check "the full-screen frame is drawn ($colours colours)" test "$colours" -gt 200
# The right half has cards or felt on it, not a blank (white) area.
white=$(count full.png 600 0 1024 768 255 255 255 3)
check "no blank part in the full-screen frame ($white white pixels)" test "$white" -lt 20000
check "full screen is kept" test "$(value window_fullscreen)" = 1
check "the windowed size is kept beside it" test "$(value window_width)x$(value window_height)" = 720x600

run --frames 20 --screenshot "$tmp/again.png"
check "the next start is full screen (got $(size "$tmp/again.png"))" test "$(size "$tmp/again.png")" = "1024 768"
run --frames 20 --size 540x960 --screenshot "$tmp/asked.png"
check "--size wins over what was kept (got $(size "$tmp/asked.png"))" test "$(size "$tmp/asked.png")" = "540 960"
[ "$fail" -eq 0 ] || tail -20 "$tmp/err.txt"
exit $fail
