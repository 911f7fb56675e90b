#!/usr/bin/env bash
# Accounts in a window under a virtual display. Device A registers with an
# e-mail address and a password through the sign-in popup, and the map takes
# its signed-in look; A wins level 1 and the wheel's free spin (+5 gems).
# Device B (its own data folder, the same cloud folder) logs in as that user
# through the login form and gets the same crown and the same gems.
. "$(dirname "$0")/lib/window.bash" "$@"
trap '[ -n "${job:-}" ] && stop; [ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
run() { # run DATA_DIR SCRIPT OUT [extra options]: to the script's own end
  local data="$1" script="$2" out="$3"; shift 3
  in_window --data-dir "$data" --script "$script" --verbose "$@" > "$out" 2> "$out.err"
}
# What the embedded services do (hashing a password, copying records to and
# from the cloud folder) takes its own time beside the window's fixed frame
# step, longer under load: a run that waits for them goes on until what it
# waits for is there, then ends as a closed window does (its last frame saved).
start() { # start DATA_DIR SCRIPT OUT LAST_FRAME [extra options]: in the background
  local data="$1" script="$2" out="$3" shot="$4"; shift 4
  rm -f "$out.pid"
  in_window_bg "$out.pid" --data-dir "$data" --script "$script" --verbose --screenshot "$shot" "$@" > "$out" 2> "$out.err" &
  job=$!; jobpid="$out.pid"
}
stop() { # ends the game started last and waits for it
  local n=0
  while [ ! -s "$jobpid" ] && [ "$n" -lt 50 ]; do sleep 0.2; n=$((n + 1)); done
  [ -s "$jobpid" ] && kill -TERM "$(cat "$jobpid")" 2>/dev/null
  wait "$job"; job=
}
wait_until() { # wait_until SECONDS COMMAND...: true once the command is, false when the time is up
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && { echo "(gave up waiting after $SECONDS s: $*)"; return 1; }
    sleep 0.25
  done
}
# Script steps that save the frame as NAME every half second from T on, for
# ten minutes of game time: what a waiting run looks at.
live_steps() { # live_steps NAME T
  python3 -c 'import sys; t=float(sys.argv[2]); print("\n".join("%.2f screenshot %s" % (t + i / 2, sys.argv[1]) for i in range(1200)))' "$1" "$2"
}
# The map's sign-in button (its blue) at the bottom right; the gem counter at the top left.
button_blue() { count "$1" 395 848 525 892 64 77 153 24; }
same_gems() { python3 -c "import sys; sys.exit(0 if float('$(changed "$1" "$2" 40 110 170 150)') == 0 else 1)"; }
crown() { count "$1" 240 420 295 460 250 206 70 30; }
# A frame being written reads as not yet there.
signed_in_look() { local n; n="$(button_blue "$1" 2>/dev/null)" && [ -n "$n" ] && [ "$n" -lt 100 ]; }
has_crown() { local n; n="$(crown "$1" 2>/dev/null)" && [ -n "$n" ] && [ "$n" -gt 150 ]; }
cloud() { "$build/apps/cloudtool/cloudtool" --cloud-dir "$tmp/solitaire-cloud" get 2>/dev/null; }
other_gems() { python3 -c "import sys; sys.exit(0 if float('$(changed "$1" "$2" 40 110 170 150)') > 0.005 else 1)"; }

# 1. A registers: the sign-in button, "Register with e-mail", the three fields, Register.
{ register_steps a_out.png pat@example.com secret-pass a_form.png; live_steps a_live.png 6; } > "$tmp/register.txt"
returning "$tmp/a" welcomed
returning "$tmp/b" welcomed
start "$tmp/a" "$tmp/register.txt" "$tmp/a1.out" "$tmp/a_in.png"
a_signed_in() { grep -q "^Signed in .* pat@example.com" "$tmp/a1.out.err" 2>/dev/null && signed_in_look "$tmp/a_live.png"; }
wait_until 90 a_signed_in
stop
check "A: registered" grep -q "^Signed in .* pat@example.com" "$tmp/a1.out.err"
uid="$(sed -n 's/^Signed in \([^ ]*\) pat@example.com$/\1/p' "$tmp/a1.out.err" | head -1)"
if [ -s "$tmp/a_out.png" ] && [ -s "$tmp/a_in.png" ]; then
  check "A: the sign-in button shows while signed out" test "$(button_blue "$tmp/a_out.png")" -gt 2000
  check "A: the signed-in look hides it" test "$(button_blue "$tmp/a_in.png")" -lt 100
  check "A: the form covered the map" python3 -c "import sys; sys.exit(0 if float('$(changed "$tmp/a_out.png" "$tmp/a_form.png" 60 200 480 600)') > 0.5 else 1)"
else
  check "A: screenshots written" false
fi
check "the cloud has the account" bash -c "'$build/apps/cloudtool/cloudtool' --cloud-dir '$tmp/solitaire-cloud' users | grep -q pat@example.com"

# 2. A wins level 1 (the developer's instant win), back to the map, and spins the wheel.
{ win_steps 440; cat <<SCRIPT; } > "$tmp/play.txt"
15.45 move 469 760
15.50 down 469 760
15.55 up
16.05 move 270 710
16.10 down 270 710
16.15 up
SCRIPT
# The run ends once the cloud holds the crown and a balance other than the 24
# gems of the start.
start "$tmp/a" "$tmp/play.txt" "$tmp/a2.out" "$tmp/a_play.png" --debug-keys
a_synced() {
  local c; c="$(cloud)"
  grep -q "^player_progress/$uid = \"1," <<<"$c" && grep -qE "^player_gems_timestamp_key2/$uid/value = \"[0-9]+\"" <<<"$c" &&
    ! grep -qF "player_gems_timestamp_key2/$uid/value = \"24\"" <<<"$c"
}
wait_until 120 a_synced
stop
printf '%s\n3.50 screenshot a_map.png\n3.60 quit\n' "$intro" > "$tmp/look.txt"
run "$tmp/a" "$tmp/look.txt" "$tmp/a3.out"

# 3. B logs in as that user: the sign-in button, "Log in with e-mail", the two fields, Log in.
{ login_steps b_out.png pat@example.com secret-pass; live_steps b_live.png 6; } > "$tmp/login.txt"
# The run ends once B shows A's crown and gems in its signed-in look.
start "$tmp/b" "$tmp/login.txt" "$tmp/b1.out" "$tmp/b_in.png"
b_synced() {
  grep -q "^Signed in $uid pat@example.com" "$tmp/b1.out.err" 2>/dev/null && signed_in_look "$tmp/b_live.png" && has_crown "$tmp/b_live.png" &&
    same_gems "$tmp/a_map.png" "$tmp/b_live.png" 2>/dev/null
}
wait_until 90 b_synced
stop
check "B: signed in as A's user" grep -q "^Signed in $uid pat@example.com" "$tmp/b1.out.err"
if [ -s "$tmp/a_map.png" ] && [ -s "$tmp/b_in.png" ] && [ -s "$tmp/b_out.png" ]; then
  check "A: the gold crown on level 1" test "$(count "$tmp/a_map.png" 240 420 295 460 250 206 70 30)" -gt 150
  check "B: the gold crown on level 1" test "$(count "$tmp/b_in.png" 240 420 295 460 250 206 70 30)" -gt 150
  check "B: no crown before signing in" test "$(count "$tmp/b_out.png" 240 420 295 460 250 206 70 30)" -lt 50
  check "A won gems: its counter differs from a fresh device's" other_gems "$tmp/a_map.png" "$tmp/b_out.png"
  check "B: the same gems as A" same_gems "$tmp/a_map.png" "$tmp/b_in.png"
  check "B: the signed-in look" test "$(button_blue "$tmp/b_in.png")" -lt 100
else
  check "A and B: screenshots written" false
fi
check "no password in any file or log" bash -c "! grep -rqa 'secret-pass' '$tmp/a' '$tmp/b' '$tmp/solitaire-cloud' '$tmp'/*.out '$tmp'/*.err"
[ "$fail" -eq 0 ] || { tail -20 "$tmp"/*.err 2>/dev/null; }
exit "$fail"
