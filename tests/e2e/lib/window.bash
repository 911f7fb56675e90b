# The start every window script shares; source it with the build folder:
#   . "$(dirname "$0")/lib/window.bash" "$@"
# It sets build, here, game and tmp (removed on exit), skips when there is no
# window build, and gives check, count and the first-start script steps.
set -u
build="$(cd "${1:?usage: $(basename "$0") BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
game="$build/apps/solitaire/solitaire"
if [ ! -x "$game" ]; then echo "no window build ($game): skipped"; exit 77; fi
for tool in xvfb-run python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/install-deps.sh installs it)"; exit 1; }
done
tmp="$(mktemp -d)"
# The display, sound and graphics libraries keep allocations past shutdown;
# a sanitizer build checks our own code for leaks in the unit tests instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # check DESCRIPTION CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}
count() { # count PNG X0 Y0 X1 Y1 R G B TOLERANCE: pixels near that colour (a bare name is in $tmp)
  local png="$1"; shift
  [[ "$png" == /* ]] || png="$tmp/$png"
  python3 "$here/png_check.py" count "$png" "$@"
}
changed() { # changed PNG PNG X0 Y0 X1 Y1: the share of pixels that differ
  python3 "$here/png_check.py" changed "$@"
}
# Script steps of a first start in a 540 x 960 window: accept the privacy
# policy (its toggle, then Continue), then page through the intro tutorial.
consent_steps() {
  printf '%s\n' '0.50 down 110 520' '0.55 up' '0.70 down 270 630' '0.75 up'
}
intro_steps() {
  printf '%s\n' '0.90 down 370 540' '0.95 up' '1.10 down 370 540' '1.15 up' '1.30 down 370 540' '1.35 up'
}
first_start_steps() { consent_steps; intro_steps; }
# The first start's steps up to level 1 on the table: the map's first
# marker, PLAY on the start prompt (the pointer moves onto it before the
# press: the press is taken by the map's path drawn beneath when the pointer
# was last over a level marker), the rules tutorial closed.
first_level_steps() {
  first_start_steps
  printf '%s\n' '1.80 down 266 440' '1.85 up' '2.90 move 270 575' '3.00 down 270 575' '3.05 up' '5.00 key escape'
}
stock_taps() { # two taps on the stock, which start the clock
  printf '%s\n' '6.0 wdown 150 200' '6.1 up' '7.0 wdown 150 200' '7.1 up'
}

# in_window [options]: the game in a 540 x 960 window on a virtual display,
# run in $tmp (its screenshots land there), muted.
in_window() {
  ( cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --size 540x960 --mute "$@" )
}
# in_window_bg PID_FILE [options] &: the same in the background (always
# with &: it takes the place of the shell it runs in), $! its job; the
# game's own id lands in PID_FILE, for ending it as a closed window.
in_window_bg() {
  local pidfile="$1"; shift
  cd "$tmp" && exec xvfb-run -a -s "-screen 0 1024x1024x24" bash -c 'echo $$ > "$0"; exec "$@"' "$pidfile" \
    "$game" --size 540x960 --mute "$@"
}

# returning DATA_DIR [welcomed]: a player who has accepted the privacy
# policy and seen the rules tutorial (and with `welcomed`, whose daily
# welcome is done: its moment lies far ahead, so it does not come up over
# the map at a moment of its own); each start pages through the intro
# tutorial first ($intro).
returning() {
  mkdir -p "$1"
  python3 -c '
import sqlite3, sys
c = sqlite3.connect(sys.argv[1] + "/settings.db")
c.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, fval REAL, sval TEXT)")
for k, v in (("accepted_privacy_policy", 6), ("tutorial_shown_c", 5)):
    c.execute("INSERT OR REPLACE INTO prefs(key, kind, ival) VALUES(?, 0, ?)", (k, v))
if len(sys.argv) > 2:
    c.execute("INSERT OR REPLACE INTO prefs(key, kind, sval) VALUES(?, 2, ?)", ("theRewardDate", "700000000000000000"))
c.commit()' "$@"
}
intro=$'0.30 down 370 540\n0.35 up\n0.50 down 370 540\n0.55 up\n0.70 down 370 540\n0.75 up'

# The sign-in popup over a returning player's map, after $intro; SHOT is the
# frame before (signed out). register_steps SHOT EMAIL PASSWORD [FORM_SHOT]:
# the sign-in button, "Register with e-mail", the three fields (FORM_SHOT
# saved once they are filled), Register.
popup_steps() { # popup_steps SHOT: the map's sign-in button
  cat <<SCRIPT
$intro
3.50 screenshot $1
3.65 move 460 870
3.70 down 460 870
3.75 up
SCRIPT
}
register_steps() {
  popup_steps "$1"
  cat <<SCRIPT
4.25 move 270 445
4.30 down 270 445
4.35 up
4.75 move 270 315
4.80 down 270 315
4.85 up
4.90 text $2
5.05 move 270 380
5.10 down 270 380
5.15 up
5.20 text $3
5.35 move 270 445
5.40 down 270 445
5.45 up
5.50 text $3
SCRIPT
  [ -z "${4:-}" ] || echo "5.70 screenshot $4"
  printf '%s\n' '5.85 move 270 525' '5.90 down 270 525' '5.95 up'
}
# login_steps SHOT EMAIL PASSWORD: the sign-in button, "Log in with
# e-mail", the two fields, Log in.
login_steps() {
  popup_steps "$1"
  cat <<SCRIPT
4.35 move 270 370
4.40 down 270 370
4.45 up
4.85 move 270 330
4.90 down 270 330
4.95 up
5.00 text $2
5.15 move 270 400
5.20 down 270 400
5.25 up
5.30 text $3
5.65 move 270 480
5.70 down 270 480
5.75 up
SCRIPT
}
# win_steps Y: from a returning player's map (after $intro), the level whose
# marker is centred at (266, Y), PLAY, the developer's instant win, then MAP
# on the win dialog.
win_steps() {
  cat <<SCRIPT
$intro
3.45 move 266 $1
3.50 down 266 $1
3.55 up
4.25 move 270 575
4.30 down 270 575
4.35 up
5.50 key q
13.45 move 162 770
13.50 down 162 770
13.55 up
SCRIPT
}
