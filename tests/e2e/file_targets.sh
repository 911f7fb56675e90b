#!/usr/bin/env bash
# Every write of the game and its tools refuses a target that exists and is
# not a regular file: a character device (as root the atomic rename put a PNG
# over /dev/zero) and a FIFO made here stay as they were, and the program says
# why. Also: a settings.db that is a FIFO does not hang the game's start.
set -u
build="$(cd "${1:?usage: file_targets.sh BUILD_DIR}" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { local what="$1"; shift; if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi; }
is_char() { [ -c "$1" ]; }
is_fifo() { [ -p "$1" ]; }

targets=()
if mknod "$tmp/zero" c 1 5 2>/dev/null; then targets+=("$tmp/zero"); else echo "note: mknod is not permitted here; the FIFO stands alone"; fi
mkfifo "$tmp/fifo"
targets+=("$tmp/fifo")
still() { # still TARGET: of the same kind as made
  if [ "$1" = "$tmp/zero" ]; then is_char "$1"; else is_fifo "$1"; fi
}
refused() { # refused TOOL ARGS...: non-zero status and "not a regular file" on stderr
  if "$@" > /dev/null 2> "$tmp/err"; then return 1; fi
  grep -q "not a regular file" "$tmp/err"
}

savetool="$build/apps/savetool/savetool"
for t in "${targets[@]}"; do
  check "savetool calendar refuses $(basename "$t")" refused "$savetool" calendar "1,2" "$t"
  check "$(basename "$t") still there after savetool" still "$t"
done

selfplay="$build/apps/selfplay/selfplay"
mkdir -p "$tmp/rec"
for s in $(seq 0 29); do mkfifo "$tmp/rec/$s.dat"; done
"$selfplay" --from 0 --seeds 30 --record "$tmp/rec" > "$tmp/selfplay.out" 2> "$tmp/selfplay.err"
check "selfplay --record says why it cannot write" grep -q "not a regular file" "$tmp/selfplay.err"
check "selfplay --record leaves the FIFOs" bash -c 'for f in "$0"/*.dat; do [ -p "$f" ] || exit 1; done' "$tmp/rec"

game="$build/apps/solitaire/solitaire"
if [ -x "$game" ] && command -v xvfb-run > /dev/null; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  for t in "${targets[@]}"; do
    check "--screenshot refuses $(basename "$t")" refused xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --size 540x960 --mute \
      --data-dir "$tmp/data" --frames 3 --screenshot "$t"
    check "$(basename "$t") still there after --screenshot" still "$t"
  done
  # The store's read-only retry used to block in open() on a FIFO.
  mkdir -p "$tmp/fifodata"
  mkfifo "$tmp/fifodata/settings.db"
  timeout 120 xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --size 540x960 --mute --data-dir "$tmp/fifodata" --frames 5 \
    > /dev/null 2>&1
  check "a FIFO as settings.db does not hang the start (status $?)" test $? -eq 0
  check "the FIFO settings.db is left alone" is_fifo "$tmp/fifodata/settings.db"
else
  echo "note: no window build or no xvfb-run; the game's own writes are covered by tests/platform"
fi
exit $fail
