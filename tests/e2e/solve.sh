#!/usr/bin/env bash
# solve end to end: a winning line that the table replays to a win, the same
# verdicts on any number of threads, a summary, a saved game as the
# position, bad arguments and files refused.
. "$(dirname "$0")/lib/tool.bash" "${1:-}" solve
selfplay="$build/apps/selfplay/selfplay"

"$tool" --seed 3 --line --verify > "$tmp/three" 2> "$tmp/three.err"
check "seed 3 exits 0" test $? -eq 0
check "seed 3 is winnable and its line wins on the table" grep -qE '^3 winnable [0-9]+ [0-9]+ [0-9]+ verified$' "$tmp/three"
moves="$(awk 'NR == 1 {print $3}' "$tmp/three")"
check "the line has as many steps as the count says" test "$(awk '$1 == "line" {print NF - 1}' "$tmp/three")" = "$moves"
check "one deal has no summary" test "$(wc -l < "$tmp/three")" -eq 2

# A node budget alone decides the same on one thread as on three.
"$tool" --from 0 --seeds 12 --budget-nodes 100000 --budget-ms 0 > "$tmp/one" 2>/dev/null
"$tool" --from 0 --seeds 12 --budget-nodes 100000 --budget-ms 0 --jobs 3 > "$tmp/many" 2>/dev/null
check "three threads give one thread's verdicts" cmp -s <(awk 'NF == 5 {print $1, $2, $3, $4}' "$tmp/one") <(awk 'NF == 5 {print $1, $2, $3, $4}' "$tmp/many")
check "one line per deal in seed order" test "$(awk 'NF == 5 {print $1}' "$tmp/one" | tr '\n' ' ')" = "0 1 2 3 4 5 6 7 8 9 10 11 "
check "the summary counts the verdicts" grep -qE '^deals 12: winnable [0-9]+, not-winnable [0-9]+, unknown [0-9]+$' "$tmp/one"
check "the summary gives the share and its interval" grep -qE '^decided [0-9.]+ %; winnable [0-9.]+ % of the decided \(95 % interval [0-9.]+ to [0-9.]+ %\)$' "$tmp/one"
check "the summary gives deals per core-second" grep -qE '^deals per core-second [0-9.]+ ' "$tmp/one"
check "the summary names the slowest deals" grep -q '^slowest: ' "$tmp/one"
"$tool" --from 0 --seeds 3 --budget-nodes 1 > "$tmp/tiny" 2>/dev/null
check "a budget of one position leaves deals unknown" grep -q ' unknown ' "$tmp/tiny"

# A saved game of a won self-play game: replayed, it is won already.
if [ -x "$selfplay" ]; then
  "$selfplay" --wins 1 --record "$tmp/rec" > /dev/null 2>&1
  saved="$(ls "$tmp/rec"/*.dat 2>/dev/null | head -1)"
  check "self-play wrote a saved game" test -n "$saved"
  if [ -n "$saved" ]; then
    "$tool" --position "$saved" > "$tmp/pos" 2>&1
    check "a saved won game is winnable in no moves" grep -qE "^$saved winnable 0 " "$tmp/pos"
  fi
fi
printf 'not a saved game' > "$tmp/junk.dat"
"$tool" --position "$tmp/junk.dat" > /dev/null 2> "$tmp/junk.err"
check "a file that is no saved game exits 1" test $? -eq 1
check "and says which file" grep -q "junk.dat" "$tmp/junk.err"

for args in "--seed 1 --draw 2" "--seed x" "--from 3" "--seeds 4" "" "--seed 1 --from 0 --seeds 2" "--seed 1 --jobs 0" "--seed 1 --bogus" "--seed"; do
  # shellcheck disable=SC2086
  "$tool" $args > "$tmp/bad" 2> "$tmp/bad.err"
  rc=$?
  check "'$args' exits 2" test $rc -eq 2
  check "'$args' says why" test -s "$tmp/bad.err"
  check "'$args' prints nothing" test ! -s "$tmp/bad"
done

"$tool" --help > "$tmp/help" 2> "$tmp/help.err"
check "--help exits 0" test $? -eq 0
check "--help prints the usage on stdout" grep -q "^usage: solve" "$tmp/help"
check "--help writes nothing on stderr" test ! -s "$tmp/help.err"

[ $fail -eq 0 ] && echo "solve: all checks passed"
exit $fail
