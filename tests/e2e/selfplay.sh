#!/usr/bin/env bash
# selfplay end to end: any number of jobs prints what one job prints, a later
# start prints the tail of an earlier run, the seed list's head is reproduced,
# records are written for the wins only, bad arguments are refused.
. "$(dirname "$0")/lib/tool.bash" "${1:-}" selfplay
list="$here/../../resources/draw3wins"
[ -f "$list" ] || { echo "FAIL: seed list $list missing"; exit 1; }

"$tool" --from 0 --seeds 250 > "$tmp/one" 2> "$tmp/one.err" || { echo "FAIL one job"; fail=1; }
"$tool" --from 0 --seeds 250 --jobs 3 > "$tmp/three" 2>/dev/null || { echo "FAIL three jobs"; fail=1; }
check "one job has wins" test -s "$tmp/one"
check "three jobs print what one job prints" cmp -s "$tmp/one" "$tmp/three"
check "a progress line on stderr" grep -q "250 seeds tried" "$tmp/one.err"

"$tool" --from 100 --seeds 150 --jobs 2 > "$tmp/later" 2>/dev/null
awk -F, '$1 >= 100' "$tmp/one" > "$tmp/tail"
check "a later start prints the tail of the earlier run" cmp -s "$tmp/later" "$tmp/tail"

"$tool" --wins 5 --jobs 4 > "$tmp/five" 2>/dev/null
head -5 "$tmp/one" > "$tmp/head5"
check "--wins stops after exactly that many" cmp -s "$tmp/five" "$tmp/head5"

"$tool" --from 0 --draw 3 --wins 20 --jobs 3 > "$tmp/list" 2>/dev/null
head -20 "$list" > "$tmp/listhead"
check "the head of the seed list is reproduced" cmp -s "$tmp/list" "$tmp/listhead"

"$tool" --from 0 --seeds 100 --record "$tmp/rec" > "$tmp/rec.out" 2>/dev/null
ls "$tmp/rec" | sed 's/\.dat$//' | sort -n > "$tmp/recorded"
cut -d, -f1 "$tmp/rec.out" > "$tmp/wonseeds"
check "a record for each win and no other" cmp -s "$tmp/recorded" "$tmp/wonseeds"

# Workers play ahead of the K-th win; only the printed wins are recorded.
for jobs in 1 4; do
  "$tool" --wins 5 --jobs $jobs --record "$tmp/rec$jobs" > "$tmp/rec$jobs.out" 2>/dev/null
  ls "$tmp/rec$jobs" | sed 's/\.dat$//' | sort -n > "$tmp/recorded$jobs"
  cut -d, -f1 "$tmp/rec$jobs.out" > "$tmp/wonseeds$jobs"
  check "--wins 5 --jobs $jobs prints five wins" test "$(wc -l < "$tmp/wonseeds$jobs")" -eq 5
  check "--wins 5 --jobs $jobs records exactly the printed wins" cmp -s "$tmp/recorded$jobs" "$tmp/wonseeds$jobs"
done

"$tool" --draw 1 --seeds 30 > /dev/null 2>&1 || { echo "FAIL draw one"; fail=1; }

"$tool" --help > "$tmp/help" 2> "$tmp/help.err"
check "--help exits 0" test $? -eq 0
check "--help prints the usage on stdout" grep -q "^usage: selfplay" "$tmp/help"
check "--help writes nothing on stderr" test ! -s "$tmp/help.err"

TMPDIR="$tmp/missing" "$tool" --seeds 3 > /dev/null 2> "$tmp/err"
rc=$?
check "a missing TMPDIR fails with status 1" test "$rc" -eq 1
check "a missing TMPDIR is named" grep -q "TMPDIR=$tmp/missing" "$tmp/err"

for args in "--seeds 9223372036854775807" "--from 4294967297 --seeds 1" "--wins 99999999999"; do
  # shellcheck disable=SC2086
  "$tool" $args > /dev/null 2> "$tmp/err"
  rc=$?
  [ "$rc" -eq 2 ] && grep -q "out of range" "$tmp/err" || { echo "FAIL out of range accepted: $args (exit $rc)"; fail=1; }
done

for args in "--seeds 10 --draw 2" "--jobs 0 --seeds 5" "--from -1 --seeds 5" "--seeds" "--bogus" "--from 3" "--seeds 12x"; do
  # shellcheck disable=SC2086
  "$tool" $args > /dev/null 2> "$tmp/err"
  rc=$?
  [ "$rc" -eq 2 ] && [ -s "$tmp/err" ] || { echo "FAIL accepted or silent: $args (exit $rc)"; fail=1; }
done
"$tool" --record "" --seeds 3 > /dev/null 2> "$tmp/err"
rc=$?
[ "$rc" -eq 2 ] && [ -s "$tmp/err" ] || { echo "FAIL an empty --record accepted (exit $rc)"; fail=1; }
exit $fail
