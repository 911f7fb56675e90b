#!/usr/bin/env bash
# savetool against the reference streams: dump matches each .json, calendar
# makes a file that dumps back to its entries, bad input fails with a message.
set -u
build="$(cd "${1:?usage: savetool.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
tool="$build/apps/savetool/savetool"
fixtures="$here/../fixtures/nrbf"
[ -x "$tool" ] || { echo "FAIL: $tool not built"; exit 1; }
[ -d "$fixtures" ] || { echo "FAIL: fixture folder $fixtures missing"; exit 1; }
if ! command -v python3 >/dev/null; then echo "python3 missing: skipped"; exit 77; fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
same() { # same JSON documents (numbers compared as numbers)
  python3 -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1])) == json.load(open(sys.argv[2])) else 1)' "$1" "$2" 2>/dev/null
}
for dat in "$fixtures"/*.dat; do
  if ! "$tool" dump "$dat" > "$tmp/out.json"; then echo "FAIL dump $dat"; fail=1; continue; fi
  same "$tmp/out.json" "${dat%.dat}.json" || { echo "FAIL dump $dat differs"; fail=1; }
done

"$tool" calendar "5,2,18446744073709551615" "$tmp/calendar.dat" || { echo "FAIL calendar"; fail=1; }
"$tool" dump "$tmp/calendar.dat" > "$tmp/cal.json"
echo '{"type":"calendarScript+CalendarData","flags":[5,2,18446744073709551615]}' > "$tmp/want.json"
same "$tmp/cal.json" "$tmp/want.json" || { echo "FAIL calendar round trip: $(cat "$tmp/cal.json")"; fail=1; }
"$tool" calendar "" "$tmp/empty.dat" && "$tool" dump "$tmp/empty.dat" > "$tmp/empty.json"
echo '{"type":"calendarScript+CalendarData","flags":[]}' > "$tmp/want.json"
same "$tmp/empty.json" "$tmp/want.json" || { echo "FAIL empty calendar"; fail=1; }

expect_error() { # args... ; must exit non-zero and say something
  if "$tool" "$@" > /dev/null 2> "$tmp/err"; then echo "FAIL accepted: $*"; fail=1; return; fi
  [ -s "$tmp/err" ] || { echo "FAIL no message: $*"; fail=1; }
}
head -c 100 "$fixtures/calendar_100.dat" > "$tmp/truncated.dat"
printf 'not a stream' > "$tmp/text.dat"
expect_error dump "$tmp/truncated.dat"
expect_error dump "$tmp/text.dat"
expect_error dump "$tmp/missing.dat"
expect_error calendar "1,x,3" "$tmp/bad.dat"
expect_error calendar "1,,3" "$tmp/bad.dat"
expect_error calendar "-1" "$tmp/bad.dat"
expect_error calendar "18446744073709551616" "$tmp/bad.dat"
expect_error calendar "1" "$tmp/no/such/dir/out.dat"
expect_error bogus
expect_error dump /dev/zero
mkfifo "$tmp/fifo.dat"
expect_error dump "$tmp/fifo.dat"
grep -q "not a regular file" "$tmp/err" || { echo "FAIL a FIFO is not named as such: $(cat "$tmp/err")"; fail=1; }
"$tool" --help > "$tmp/help" 2> "$tmp/help.err" || { echo "FAIL --help exit status"; fail=1; }
grep -q "^usage: savetool" "$tmp/help" || { echo "FAIL --help prints no usage on stdout"; fail=1; }
[ -s "$tmp/help.err" ] && { echo "FAIL --help writes to stderr"; fail=1; }
[ -e "$tmp/bad.dat" ] && { echo "FAIL bad input wrote a file"; fail=1; }
exit $fail
