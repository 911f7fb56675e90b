#!/usr/bin/env bash
# The deal tool agrees with an independent model of the deal for many seeds.
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
seeds="0 1 2 3 -1 -2147483648 2147483647 199999 200000 $(seq 5 17 4000)"
diff <("$build/apps/deal/deal" $seeds) <(python3 "$here/deal_reference.py" $seeds)
# A bad argument is refused with a message and a failing status.
if "$build/apps/deal/deal" 12x 2>/dev/null; then echo "bad seed accepted"; exit 1; fi
echo "deal matches the reference"
