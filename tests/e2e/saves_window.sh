#!/usr/bin/env bash
# The player hears of their files in the window: a damaged calendar.dat is
# set aside and "Your progress" says the progress file could not be read; on
# a full disk and on a read-only data folder "Progress cannot be saved" comes
# once, and every file the game had before is still there afterwards; a
# read-only cloud folder ends the game with its reason on standard error.
# The full and read-only disks are small tmpfs mounts: without the right to
# mount, the script exits 77 (registered as ctest's skip code).
. "$(dirname "$0")/lib/window.bash" "$@"
cloud="$tmp/cloud"
run() { # run DATA_DIR SCRIPT_FILE [options]: --verbose, the log in $tmp/log
  local data="$1" script="$2"; shift 2
  in_window --data-dir "$data" --cloud-dir "$cloud" --script "$script" --frames 200 --verbose "$@" > "$tmp/log" 2>&1
}
said() { grep -qF "$1" "$tmp/log"; }
told() { [ "$(grep -cF "told the player: $1" "$tmp/log")" -eq 1 ]; }
printf '%s\n' "$intro" '2.40 screenshot shot.png' > "$tmp/script"
# The dialog's dark panel in the middle of a 540 x 960 window.
panel() { [ "$(count shot.png 100 320 440 640 26 30 43 12)" -gt 50000 ]; }

# A damaged progress record.
returning "$tmp/d1" welcomed
printf 'cut off' > "$tmp/d1/calendar.dat"
run "$tmp/d1" "$tmp/script"
check "a damaged calendar.dat is set aside" test "$(cat "$tmp/d1/calendar.dat.corrupt")" = "cut off"
check "the player is told once that it could not be read" told "progress file could not be read (calendar.dat.corrupt)"
check "the message is on screen" panel
check "a fresh record replaced it" test -s "$tmp/d1/calendar.dat"

mnt="$tmp/mnt"
mkdir -p "$mnt"
if ! mount -t tmpfs -o size=512k tmpfs "$mnt" 2> "$tmp/mount.err"; then
  echo "skipped: cannot mount a small tmpfs for the full and read-only disks: $(cat "$tmp/mount.err")"
  [ "$fail" -eq 0 ] && exit 77
  exit 1
fi
trap 'umount "$mnt" 2>/dev/null; rm -rf "$tmp"' EXIT
sum() { md5sum < "$1" | cut -d' ' -f1; }
before() {
  (cd "$mnt/d" && for f in *; do echo "$f $(sum "$f")"; done) > "$tmp/before"
  (cd "$mnt/d" && for f in *; do echo "$f $(stat -c %s "$f")"; done) > "$tmp/sizes"
}
kept() { # every file of before, with the same bytes; the events file, append-only, may have grown
  (cd "$mnt/d" && while read -r f was; do
    [ -f "$f" ] || { echo "gone: $f"; exit 1; }
    case "$f" in
      settings.db) ;; # whole by SQLite's own journal; its values are checked by tests/platform
      events.jsonl) [ "$(head -c "$(grep -F "$f " "$tmp/sizes" | cut -d' ' -f2)" "$f" | md5sum | cut -d' ' -f1)" = "$was" ] || { echo "rewritten: $f"; exit 1; } ;;
      *) [ "$(sum "$f")" = "$was" ] || { echo "changed: $f"; exit 1; } ;;
    esac
  done) < "$tmp/before"
}

returning "$mnt/d" welcomed
printf '%s\n' "$intro" > "$tmp/first"
run "$mnt/d" "$tmp/first"
before
dd if=/dev/zero of="$mnt/filler" bs=4k > /dev/null 2>&1
run "$mnt/d" "$tmp/script"
check "full disk: the save failure is said once" told "progress cannot be saved"
check "full disk: the message is on screen" panel
check "full disk: the log says why" said "No space left on device"
check "full disk: every earlier file is still there" kept
rm -f "$mnt/filler"

mount -o remount,ro "$mnt"
run "$mnt/d" "$tmp/script"
check "read-only folder: the save failure is said once" told "progress cannot be saved"
check "read-only folder: the message is on screen" panel
check "read-only folder: every earlier file is still there" kept

# The embedded services' folder read-only: status 3, and why on stderr without --verbose.
mkdir -p "$tmp/d3"
# (The game's own status: xvfb-run's can be its own clean-up's.)
(cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" bash -c '"$@" 2> err; echo $? > status' - \
  "$game" --size 540x960 --mute --data-dir "$tmp/d3" --cloud-dir "$mnt/cloud" --frames 60) > /dev/null 2>&1
status="$(cat "$tmp/status" 2>/dev/null)"
check "read-only cloud folder: status 3 ($status: $(tail -1 "$tmp/err"))" test "$status" -eq 3
check "read-only cloud folder: the reason on stderr" grep -q "cloud folder is" "$tmp/err"
exit $fail
