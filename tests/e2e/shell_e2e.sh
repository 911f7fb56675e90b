#!/usr/bin/env bash
# The shell in a window under a virtual display, as a player meets it: the
# privacy consent on a first start, the intro tutorial, the rules tutorial of
# the first deal, a move, left-handed play from the options; then a second
# start that restores the game without the return prompt, and a third one,
# long after, with it.
set -u
build="$(cd "${1:?usage: shell_e2e.sh BUILD_DIR}" && pwd)"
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
run() { # script, output name, extra options...
  local script="$1" out="$2"; shift 2
  ( cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$tmp/data" --size 540x960 --mute --frames 1200 \
      --script "$script" --dump-table "$@" > "$tmp/$out.out" 2> "$tmp/$out.err" )
}
setting() { # key
  python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute("select coalesce(ival, sval) from prefs where key=?", (sys.argv[2],)).fetchone(); print(r[0] if r else "")' "$tmp/data/settings.db" "$1"
}
# Pixels of the dialogs' panel colour in a box (top-left origin).
panel() { python3 "$here/png_check.py" count "$1" "$2" "$3" "$4" "$5" 26 31 46 4; }

# Window pixels of a 540 x 960 window: accept toggle, Continue, the intro's
# Next (three times), then the stock, Options and its left-handed toggle.
cat > "$tmp/first.txt" <<'SCRIPT'
0.40 screenshot consent.png
0.50 down 110 520
0.55 up
0.70 down 270 630
0.75 up
0.80 screenshot intro.png
0.90 down 370 540
0.95 up
1.10 down 370 540
1.15 up
1.30 down 370 540
1.35 up
2.00 key escape
2.50 wdown 150 200
2.60 up
3.00 down 82 920
3.05 up
3.50 down 100 300
3.55 up
4.00 key escape
4.60 quit
SCRIPT
run first.txt first --seed 0
status=$?
check "first start: exit status 0 (got $status)" test "$status" -eq 0
check "the consent covers the table at first (panel pixels: $(panel "$tmp/consent.png" 60 675 480 720))" \
  test "$(panel "$tmp/consent.png" 60 675 480 720)" -gt 10000
check "policy accepted" test "$(setting accepted_privacy_policy)" = 6
check "intro tutorial done" test "$(setting tute_complete)" = 5
check "rules tutorial shown once" test "$(setting tutorial_shown_c)" = 5
check "left-handed stored" test "$(setting leftHandToggleOn)" = 1
check "the stock was drawn from" grep -qxF "PileWaste: 5c" "$tmp/first.out"
check "still playing after the dialogs" grep -qxF "state 0" "$tmp/first.out"

printf '0.60 screenshot restored.png\n0.70 quit\n' > "$tmp/again.txt"
run again.txt second
check "second start restores the game" grep -qxF "PileWaste: 5c" "$tmp/second.out"
check "no return prompt within half an hour ($(panel "$tmp/restored.png" 70 620 470 650) panel pixels)" \
  test "$(panel "$tmp/restored.png" 70 620 470 650)" -lt 100
# Left-handed: the stock's red back shows at the left edge.
red=$(python3 "$here/png_check.py" count "$tmp/restored.png" 45 200 95 250 160 30 40 40)
check "the stock sits at the left ($red back pixels there)" test "$red" -gt 500

# A deal from --seed sets no moment for the prompt (a level started from the
# map does): this one is long past, so the prompt shows.
python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("insert or replace into prefs(key, kind, sval) values(?, 2, ?)", ("time_last_played", "600000000000000000")); c.commit()' "$tmp/data/settings.db"
printf '0.60 screenshot prompt.png\n0.70 quit\n' > "$tmp/later.txt"
run later.txt third
check "the return prompt shows later on ($(panel "$tmp/prompt.png" 70 620 470 650) panel pixels)" \
  test "$(panel "$tmp/prompt.png" 70 620 470 650)" -gt 5000
check "the game is still the restored one" grep -qxF "PileWaste: 5c" "$tmp/third.out"

[ "$fail" -eq 0 ] || { for f in first second third; do echo "--- $f:"; cat "$tmp/$f.out"; tail -5 "$tmp/$f.err"; done; }
exit "$fail"
