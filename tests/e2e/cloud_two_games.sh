#!/usr/bin/env bash
# One player's two devices on two cloud servers over one database. A
# PostgreSQL cluster in a temporary folder, two cloudd processes on loopback
# over it; game A talks only to the first, game B only to the second.
# A registers through the sign-in popup, B logs in through the login form.
# While B sits on its map, A wins level 1 and buys a silver skip of level 2
# (9 gems): B's gem counter follows at once, and B's next start shows both
# crowns. Then the other way round: B wins level 3 and skips level 4 while A
# watches.
command -v xvfb-run >/dev/null || { echo "no xvfb-run: skipped"; exit 77; }
. "$(dirname "$0")/lib/window.bash" "$@"
. "$here/lib/cloud.bash"
cloud_require
live_pids=()
cleanup() {
  local pid
  for pid in "${live_pids[@]}"; do kill "$pid" 2>/dev/null; done
  cloud_stop
  [ -n "${KEEP:-}" ] && cp -r "$tmp"/. "$KEEP"/
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cloud_start || exit 1
cloud_server url1 || exit 1
cloud_server url2 || exit 1
echo "servers $url1 and $url2"

run() { # run DATA_DIR URL SCRIPT OUT [extra options]
  local data="$1" url="$2" script="$3" out="$4"; shift 4
  in_window --data-dir "$data" --cloud "$url" --script "$script" --verbose "$@" > "$out" 2> "$out.err"
}
# live NAME DATA_DIR URL: a game left on its map (its script only pages
# through the intro) until live_end NAME; its last frame lands in NAME.png.
live() {
  local name="$1" data="$2" url="$3"
  printf '%s\n900 quit\n' "$intro" > "$tmp/$name.txt"
  rm -f "$tmp/$name.pid"
  in_window_bg "$tmp/$name.pid" --data-dir "$data" --cloud "$url" --script "$tmp/$name.txt" --verbose \
    --screenshot "$tmp/$name.png" > "$tmp/$name.out" 2> "$tmp/$name.out.err" &
  eval "${name}_job=$!"
  until_ok 10 test -s "$tmp/$name.pid" && live_pids+=("$(cat "$tmp/$name.pid")")
}
live_end() { # live_end NAME: the game quits as on a closed window, saving its last frame
  local job="${1}_job"
  kill -TERM "$(cat "$tmp/$1.pid")" 2>/dev/null
  wait "${!job}"
}
# The moment of the last gem record a game took in, from its own settings.
synced_at() { # synced_at DATA_DIR
  python3 -c '
import sqlite3, sys
try:
    c = sqlite3.connect("file:" + sys.argv[1] + "/settings.db?mode=ro", uri=True, timeout=1)
    r = c.execute("SELECT sval FROM prefs WHERE key = ?", ("last_sync_date_local2",)).fetchone()
    print(r[0] if r else "")
except sqlite3.Error:
    print("")' "$1"
}
node() { cloud_sql "SELECT value FROM nodes WHERE path = '$1'"; } # node PATH (a path of our own making)
node_is() { [[ "$(node "$1")" == $2 ]]; } # node_is PATH PATTERN
has_synced() { [ "$(synced_at "$1")" = "$(node "player_gems_timestamp_key2/$uid/timestamp")" ]; }
flags_of() { # flags_of DATA_DIR: the first entries of its progress file
  "$build/apps/savetool/savetool" dump "$1/calendar.dat" | python3 -c '
import json, sys
print(",".join(str(v) for v in json.load(sys.stdin)["flags"][:4]))'
}
# The map at 540 x 960: level n's marker centred near (266, 437 - 48.5 (n - 1)),
# the gem counter at the top left, the sign-in button at the bottom right.
marker_y() { echo $(( 437 - (97 * ($1 - 1)) / 2 )); }
crown() { # crown PNG LEVEL gold|silver: pixels of that crown's colour on the marker
  local y; y=$(marker_y "$2")
  if [ "$3" = gold ]; then count "$1" 240 $((y - 17)) 295 $((y + 23)) 250 206 70 30
  else count "$1" 240 $((y - 17)) 295 $((y + 23)) 214 220 232 12; fi
}
gems_differ() { changed "$tmp/$1" "$tmp/$2" 40 110 170 150; }
same_gems() { python3 -c "import sys; sys.exit(0 if float('$(gems_differ "$1" "$2")') == 0 else 1)"; }
other_gems() { python3 -c "import sys; sys.exit(0 if float('$(gems_differ "$1" "$2")') > 0.005 else 1)"; }
shots() { local f; for f in "$@"; do [ -s "$tmp/$f" ] || return 1; done; }
# play LEVEL_WON LEVEL_SKIPPED MAP_SHOT: from the map, level LEVEL_WON (the
# developer's instant win, then MAP on the win dialog), then level
# LEVEL_SKIPPED: PLAY, Menu, "Skip level", "Silver skip"; back on the map.
play_steps() {
  local won skipped
  won=$(marker_y "$1"); skipped=$(marker_y "$2")
  win_steps "$won"
  cat <<SCRIPT
15.45 move 266 $skipped
15.50 down 266 $skipped
15.55 up
16.55 move 270 575
16.60 down 270 575
16.65 up
18.45 move 207 920
18.50 down 207 920
18.55 up
19.55 move 270 450
19.60 down 270 450
19.65 up
20.45 screenshot skip_prompt.png
20.55 move 170 480
20.60 down 170 480
20.65 up
26.00 screenshot $3
26.50 quit
SCRIPT
}
printf '%s\n8.00 screenshot look.png\n8.10 quit\n' "$intro" > "$tmp/look.txt"
look() { # look DATA_DIR URL PNG: a fresh start's map
  run "$1" "$2" "$tmp/look.txt" "$tmp/$3.out" && mv "$tmp/look.png" "$tmp/$3" 2>/dev/null
}

# 1. A registers on the first server: the sign-in button, "Register with
#    e-mail", the three fields, Register.
{ register_steps a_out.png pat@example.com secret-pass; echo "8.50 quit"; } > "$tmp/register.txt"
returning "$tmp/a" welcomed
returning "$tmp/b" welcomed
run "$tmp/a" "$url1" "$tmp/register.txt" "$tmp/a1.out"
uid="$(sed -n 's/^Signed in \([^ ]*\) pat@example.com$/\1/p' "$tmp/a1.out.err" | head -1)"
check "A registered through server 1" test -n "$uid"
[ -n "$uid" ] || { tail -20 "$tmp/a1.out.err"; exit 1; }
check "the database has the account" test "$(cloud_sql "SELECT count(*) FROM users WHERE uid = '$uid' AND email = 'pat@example.com'")" = 1

# 2. B logs in on the second server: the sign-in button, "Log in with
#    e-mail", the two fields, Log in.
{ login_steps b_out.png pat@example.com secret-pass; printf '%s\n' '10.50 screenshot b_in.png' '10.60 quit'; } > "$tmp/login.txt"
run "$tmp/b" "$url2" "$tmp/login.txt" "$tmp/b1.out"
check "B logged in through server 2 as A's user" grep -q "^Signed in $uid pat@example.com" "$tmp/b1.out.err"

# 3. B waits on its map (once it has taken in the gem record) while A wins
#    level 1 and skips level 2 for 9 gems.
live b_live "$tmp/b" "$url2"
check "B running, signed in" until_ok 20 grep -q "^Signed in $uid" "$tmp/b_live.out.err"
check "B in step with the gem record" until_ok 20 has_synced "$tmp/b"
before="$(node "player_gems_timestamp_key2/$uid/timestamp")"
play_steps 1 2 a_map.png > "$tmp/play_a.txt"
run "$tmp/a" "$url1" "$tmp/play_a.txt" "$tmp/a2.out" --debug-keys
mv "$tmp/skip_prompt.png" "$tmp/a_skip_prompt.png" 2>/dev/null
check "server nodes: level 1 gold, level 2 silver" until_ok 10 node_is "player_progress/$uid" '1,2,*'
check "server nodes: 24 - 9 = 15 gems" until_ok 10 node_is "player_gems_timestamp_key2/$uid/value" 15
check "the gem record has a newer moment" test "$(node "player_gems_timestamp_key2/$uid/timestamp")" -gt "$before"
check "B took in A's spending through server 2" until_ok 20 has_synced "$tmp/b"
live_end b_live
look "$tmp/a" "$url1" a_look.png
look "$tmp/b" "$url2" b_look.png
check "B's progress file: level 1 gold, level 2 silver" test "$(flags_of "$tmp/b")" = 1,2,0,0
check "B wrote no older balance back over A's" test "$(node "player_gems_timestamp_key2/$uid/value")" = 15
if shots a_out.png b_out.png b_in.png a_map.png b_live.png b_look.png; then
  check "B before: no crown on level 1" test "$(crown "$tmp/b_in.png" 1 gold)" -lt 50
  check "B before: the 24 gems of a new player" same_gems a_out.png b_in.png
  check "A after: gold crown on level 1" test "$(crown "$tmp/a_map.png" 1 gold)" -gt 150
  check "A after: silver crown on level 2" test "$(crown "$tmp/a_map.png" 2 silver)" -gt 150
  check "A after: fewer gems than before" other_gems a_out.png a_map.png
  check "B, still running: A's gem balance" same_gems a_map.png b_live.png
  check "B restarted: gold crown on level 1" test "$(crown "$tmp/b_look.png" 1 gold)" -gt 150
  check "B restarted: silver crown on level 2" test "$(crown "$tmp/b_look.png" 2 silver)" -gt 150
  check "B restarted: A's gem balance" same_gems a_map.png b_look.png
else
  check "A and B: screenshots written" false
fi

# 4. The other way: A waits while B wins level 3 and skips level 4 (15 - 9 = 6 gems).
live a_live "$tmp/a" "$url1"
check "A running, signed in" until_ok 20 grep -q "^Signed in $uid" "$tmp/a_live.out.err"
check "A in step with the gem record" until_ok 20 has_synced "$tmp/a"
play_steps 3 4 b_map.png > "$tmp/play_b.txt"
run "$tmp/b" "$url2" "$tmp/play_b.txt" "$tmp/b2.out" --debug-keys
check "server nodes: levels 1 and 3 gold, 2 and 4 silver" until_ok 10 node_is "player_progress/$uid" '5,10,*'
check "server nodes: 6 gems" until_ok 10 node_is "player_gems_timestamp_key2/$uid/value" 6
check "A took in B's spending through server 1" until_ok 20 has_synced "$tmp/a"
live_end a_live
look "$tmp/a" "$url1" a_look2.png
look "$tmp/b" "$url2" b_look2.png
check "A's progress file: levels 1 and 3 gold, 2 and 4 silver" test "$(flags_of "$tmp/a")" = 5,10,0,0
check "A wrote no older balance back over B's" test "$(node "player_gems_timestamp_key2/$uid/value")" = 6
if shots b_map.png b_look2.png a_live.png a_look2.png; then
  check "B after: gold crown on level 3" test "$(crown "$tmp/b_look2.png" 3 gold)" -gt 150
  check "B after: silver crown on level 4" test "$(crown "$tmp/b_look2.png" 4 silver)" -gt 150
  check "B after: fewer gems than A had" other_gems a_map.png b_map.png
  check "A, still running: B's gem balance" same_gems b_map.png a_live.png
  check "A restarted: gold crown on level 3" test "$(crown "$tmp/a_look2.png" 3 gold)" -gt 150
  check "A restarted: silver crown on level 4" test "$(crown "$tmp/a_look2.png" 4 silver)" -gt 150
  check "A restarted: B's gem balance" same_gems b_map.png a_look2.png
else
  check "A and B: screenshots written" false
fi

check "no password in any file or log, the cluster's included" \
  bash -c "! grep -rqas -D skip 'secret-pass' '$tmp/a' '$tmp/b' '$tmp'/*.err '$cloud_dir'"
[ "$fail" -eq 0 ] || { tail -15 "$tmp"/*.err "$cloud_dir"/cloudd*.log 2>/dev/null; }
exit "$fail"
