# The start every window script shares; source it with the build folder:
#   . "$(dirname "$0")/lib/window.bash" "$@"
# It sets build, here, game and tmp (removed on exit), skips when there is no
# window build, and gives check, count and the first-start script steps.
set -u
build="$(cd "${1:?usage: $(basename "$0") BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
game="$build/apps/solitaire/solitaire"
if [ ! -x "$game" ]; then echo "no window build ($game): skipped"; exit 0; fi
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
