#!/usr/bin/env bash
# The deal tool agrees with an independent model of the deal for many seeds.
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
seeds="0 1 2 3 -1 -2147483648 2147483647 199999 200000 $(seq 5 17 4000)"
diff <("$build/apps/deal/deal" $seeds) <(python3 "$here/deal_reference.py" $seeds)
# A bad argument is refused with a message and a failing status.
if "$build/apps/deal/deal" 12x 2>/dev/null; then echo "bad seed accepted"; exit 1; fi
# A seed past 32 bits is refused, not wrapped.
if out="$("$build/apps/deal/deal" 4294967297 2>&1 >/dev/null)"; then echo "seed 4294967297 accepted"; exit 1; fi
case "$out" in *"out of range"*) ;; *) echo "no range message: $out"; exit 1 ;; esac
# --help is the usage on stdout, status 0.
"$build/apps/deal/deal" --help | grep -q "^usage: deal" || { echo "deal --help"; exit 1; }
# No folder for temporary files: a message, not an exception.
set +e
out="$(TMPDIR=/nonexistent/sol "$build/apps/deal/deal" 1 2>&1 >/dev/null)"
rc=$?
set -e
[ "$rc" -eq 1 ] || { echo "missing TMPDIR: status $rc"; exit 1; }
case "$out" in *"TMPDIR=/nonexistent/sol"*) ;; *) echo "missing TMPDIR: $out"; exit 1 ;; esac
echo "deal matches the reference"
