#!/usr/bin/env bash
# Accounts in a window under a virtual display. Device A registers with an
# e-mail address and a password through the sign-in popup, and the map takes
# its signed-in look; A wins level 1 and the wheel's free spin (+5 gems).
# Device B (its own data folder, the same cloud folder) logs in as that user
# through the login form and gets the same crown and the same gems.
set -u
build="$(cd "${1:?usage: accounts_window.sh BUILD_DIR}" && pwd)"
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
run() { # run DATA_DIR SCRIPT OUT [extra options]
  local data="$1" script="$2" out="$3"; shift 3
  ( cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$data" --size 540x960 --mute \
      --script "$script" --verbose "$@" > "$out" 2> "$out.err" )
}
count() { python3 "$here/png_check.py" count "$@"; }
changed() { python3 "$here/png_check.py" changed "$@"; }
# The map's sign-in button (its blue) at the bottom right; the gem counter at the top left.
button_blue() { count "$1" 395 848 525 892 64 77 153 24; }
same_gems() { python3 -c "import sys; sys.exit(0 if float('$(changed "$1" "$2" 40 110 170 150)') == 0 else 1)"; }
other_gems() { python3 -c "import sys; sys.exit(0 if float('$(changed "$1" "$2" 40 110 170 150)') > 0.005 else 1)"; }

# 1. A registers: the sign-in button, "Register with e-mail", the three fields, Register.
cat > "$tmp/register.txt" <<'SCRIPT'
1.00 screenshot a_out.png
1.20 down 460 870
1.25 up
1.80 down 270 445
1.85 up
2.30 down 270 315
2.35 up
2.40 text pat@example.com
2.60 down 270 380
2.65 up
2.70 text secret-pass
2.90 down 270 445
2.95 up
3.00 text secret-pass
3.20 screenshot a_form.png
3.40 down 270 525
3.45 up
6.00 screenshot a_in.png
6.20 quit
SCRIPT
mkdir -p "$tmp/a" "$tmp/b"
run "$tmp/a" "$tmp/register.txt" "$tmp/a1.out"
check "A: registered" grep -q "^Signed in .* pat@example.com" "$tmp/a1.out.err"
if [ -s "$tmp/a_out.png" ] && [ -s "$tmp/a_in.png" ]; then
  check "A: the sign-in button shows while signed out" test "$(button_blue "$tmp/a_out.png")" -gt 2000
  check "A: the signed-in look hides it" test "$(button_blue "$tmp/a_in.png")" -lt 100
  check "A: the form covered the map" python3 -c "import sys; sys.exit(0 if float('$(changed "$tmp/a_out.png" "$tmp/a_form.png" 60 200 480 600)') > 0.5 else 1)"
else
  check "A: screenshots written" false
fi
check "the cloud has the account" bash -c "'$build/apps/cloudtool/cloudtool' --cloud-dir '$tmp/solitaire-cloud' users | grep -q pat@example.com"

# 2. A wins level 1 (the developer's instant win), back to the map, and spins the wheel.
cat > "$tmp/play.txt" <<'SCRIPT'
1.00 down 266 440
1.05 up
1.80 down 270 575
1.85 up
3.00 key q
11.0 down 162 770
11.05 up
13.0 down 469 760
13.05 up
13.6 down 270 710
13.65 up
22.0 quit
SCRIPT
run "$tmp/a" "$tmp/play.txt" "$tmp/a2.out" --debug-keys
printf '2.00 screenshot a_map.png\n2.10 quit\n' > "$tmp/look.txt"
run "$tmp/a" "$tmp/look.txt" "$tmp/a3.out"

# 3. B logs in as that user: the sign-in button, "Log in with e-mail", the two fields, Log in.
cat > "$tmp/login.txt" <<'SCRIPT'
1.00 screenshot b_out.png
1.20 down 460 870
1.25 up
1.90 down 270 370
1.95 up
2.40 down 270 330
2.45 up
2.50 text pat@example.com
2.70 down 270 400
2.75 up
2.80 text secret-pass
3.20 down 270 480
3.25 up
8.00 screenshot b_in.png
8.10 quit
SCRIPT
run "$tmp/b" "$tmp/login.txt" "$tmp/b1.out"
uid="$(sed -n 's/^Signed in \([^ ]*\) pat@example.com$/\1/p' "$tmp/a1.out.err" | head -1)"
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
